// The shared-property manager and the error reporter.
#include <gtest/gtest.h>

#include "com/AutomationError.h"
#include "com/ClassRegistry.h"
#include "com/ErrObject.h"
#include "forms/HeadlessServices.h"
#include "hostsys/HostDialogs.h"
#include "hostsys/HostRegistration.h"
#include "nvx/Dictionary.h"

namespace hostsys_test {
namespace {

// Both arguments go by reference, so p and n are named locals that outlive the call. A property
// that was not set comes back as an Empty variant, not as an error.
com::Variant getProperty(const com::ObjectPtr& manager, std::int32_t pid, const std::string& name) {
    com::Variant p(pid), n(name);
    return com::callMethod(manager, "GetProperty", {com::Arg::byRef(p), com::Arg::byRef(n)});
}

// Values go in through host and are read through reader, two results of separate createObject
// calls, so a table kept in the writing object alone would fail. The first read expects Empty,
// which needs PropsString of 4242 to be unset when the test starts.
TEST(SharedPropertyManagerTest, PropertiesArePerProcessAndSharedByEveryManager) {
    hostsys::registerClasses();
    com::ObjectPtr host = com::createObject("Dovrin.Tallyset");
    com::ObjectPtr reader = com::createObject("Dovrin.Tallyset");
    EXPECT_TRUE(getProperty(reader, 4242, "PropsString").isEmpty());

    com::callMethod(host, "SetProperty",
                    {com::Arg(std::int32_t{4242}), com::Arg("PropsString"), com::Arg("sqlite:/h.db")});
    EXPECT_EQ(getProperty(reader, 4242, "PropsString"), com::Variant("sqlite:/h.db"));
    EXPECT_EQ(getProperty(reader, 4242, "PropsString"), com::Variant("sqlite:/h.db"));  // same answer twice
    EXPECT_TRUE(getProperty(reader, 4243, "PropsString").isEmpty());                    // another process
    EXPECT_TRUE(getProperty(reader, 4242, "propsstring").isEmpty());                    // names are exact

    // The same pointer must come back, so the manager has to keep the object itself, not a copy or
    // a text form of it.
    auto object = nvx::Dictionary::create();
    com::callMethod(host, "SetProperty",
                    {com::Arg(std::int32_t{4242}), com::Arg("Obj"), com::Arg(com::Variant(object))});
    EXPECT_EQ(getProperty(reader, 4242, "Obj").objectOrNull(), object);
    com::callMethod(host, "RemoveProperty", {com::Arg(std::int32_t{4242}), com::Arg("PropsString")});
    EXPECT_TRUE(getProperty(reader, 4242, "PropsString").isEmpty());
}

class ErrorReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        hostsys::registerClasses();
        previous_ = forms::setServices(services_);
        // The box the host client passes in: its message boxes.
        previousBox_ = hostsys::setMessageBox([this](const std::string& text, int style, const std::string& title) {
            return services_->messageBox(text, style, title);
        });
    }
    void TearDown() override {
        hostsys::setMessageBox(previousBox_);
        forms::setServices(previous_);
    }

    // HandleError gets err by reference, so the by-value parameter is the variable it binds to. An
    // exception from the call is not caught here and fails the test that called report.
    std::string report(com::Variant err) {
        testing::internal::CaptureStderr();
        com::callMethod(com::createObject("ZUBEL.ZUF"), "HandleError", {com::Arg::byRef(err)});
        return testing::internal::GetCapturedStderr();
    }

    std::shared_ptr<forms::HeadlessServices> services_ = std::make_shared<forms::HeadlessServices>();
    std::shared_ptr<forms::Services> previous_;
    hostsys::MessageBoxFunction previousBox_;
};

// Without a box passed in the reporter still writes its line, and shows nothing.
TEST_F(ErrorReporterTest, WithoutTheHostsBoxOnlyTheLineIsWritten) {
    hostsys::setMessageBox(nullptr);
    const std::string log = report(com::Variant(std::make_shared<com::ErrObject>(com::AutomationError(5, "S", "D"))));
    EXPECT_TRUE(services_->messages().empty());
    EXPECT_NE(log.find("S"), std::string::npos);
}

TEST_F(ErrorReporterTest, ShowsNumberSourceAndDescriptionAndLogsOneLine) {
    auto err = std::make_shared<com::ErrObject>(
        com::AutomationError(-2147217900, "OrvQelImport.SaveCheckData", "第一行\r\n第二行"));
    std::string log = report(com::Variant(err));

    // Fatal on a wrong count, since element 0 is taken next.
    ASSERT_EQ(services_->messages().size(), 1u);
    const forms::ShownMessage& box = services_->messages()[0];
    EXPECT_EQ(box.style, 16);
    EXPECT_EQ(box.title, "系统提示");
    EXPECT_NE(box.prompt.find("-2147217900"), std::string::npos) << box.prompt;
    // The same number as unsigned 32-bit hex: -2147217900 + 4294967296 = 2147749396 = 0x80040E14.
    EXPECT_NE(box.prompt.find("0x80040E14"), std::string::npos) << box.prompt;
    EXPECT_NE(box.prompt.find("OrvQelImport.SaveCheckData"), std::string::npos);
    EXPECT_NE(box.prompt.find("第一行\r\n第二行"), std::string::npos);

    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    // The first line feed must also be the last character, which leaves room for exactly one line.
    EXPECT_EQ(log.find('\n'), log.size() - 1) << "more than one line: " << log;
    EXPECT_EQ(log.find('\r'), std::string::npos);
    // The box keeps the CR LF of the description, while the log turns the pair into one space.
    EXPECT_NE(log.find("第一行 第二行"), std::string::npos) << log;
    EXPECT_NE(log.find("OrvQelImport.SaveCheckData"), std::string::npos);
}

// Both calls must return and show one box each. The second box says that the error information
// could not be read.
TEST_F(ErrorReporterTest, AnythingHandedOverIsReportedWithoutRaising) {
    report(com::Variant());                           // no error object at all
    report(com::Variant(nvx::Dictionary::create()));  // an object without the error properties
    ASSERT_EQ(services_->messages().size(), 2u);
    EXPECT_NE(services_->messages()[1].prompt.find("无法读取错误信息"), std::string::npos);
}

}  // namespace
}  // namespace hostsys_test
