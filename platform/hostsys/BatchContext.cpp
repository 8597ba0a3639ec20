#include "hostsys/BatchContext.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sha2.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace hostsys {

namespace {
// The host client's UI thread is the only caller; the lock only keeps a stray second
// thread from tearing the values.
std::mutex g_lock;
BatchInfoProvider g_provider;
std::optional<SaveOutcome> g_outcome;
}  // namespace

// The match is exact and case-sensitive: "Replace" gives nullopt.
std::optional<DuplicatePolicy> parseDuplicatePolicy(std::string_view text) {
    if (text == "refuse") return DuplicatePolicy::Refuse;
    if (text == "replace") return DuplicatePolicy::Replace;
    if (text == "skip") return DuplicatePolicy::Skip;
    if (text == "add") return DuplicatePolicy::Add;
    if (text == "ask") return DuplicatePolicy::Ask;
    return std::nullopt;
}

std::string_view policyName(DuplicatePolicy policy) {
    switch (policy) {
    case DuplicatePolicy::Refuse: return "refuse";
    case DuplicatePolicy::Replace: return "replace";
    case DuplicatePolicy::Skip: return "skip";
    case DuplicatePolicy::Add: return "add";
    case DuplicatePolicy::Ask: break;
    }
    return "ask";
}

// Hands back the previous provider so that a caller can restore it later.
BatchInfoProvider setBatchInfoProvider(BatchInfoProvider provider) {
    std::lock_guard<std::mutex> l(g_lock);
    std::swap(provider, g_provider);
    return provider;
}

BatchInfo currentBatchInfo() {
    BatchInfoProvider p;
    {
        std::lock_guard<std::mutex> l(g_lock);
        p = g_provider;
    }
    // Runs the copy after the lock is released; a provider calling back into these functions would
    // otherwise lock the non-recursive mutex twice.
    return p ? p() : BatchInfo{};
}

void recordSaveOutcome(const SaveOutcome& outcome) {
    std::lock_guard<std::mutex> l(g_lock);
    g_outcome = outcome;
}

std::optional<SaveOutcome> lastSaveOutcome() {
    std::lock_guard<std::mutex> l(g_lock);
    return g_outcome;
}

void clearSaveOutcome() {
    std::lock_guard<std::mutex> l(g_lock);
    g_outcome.reset();
}

std::string osUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_name)
        return found->pw_name;
    if (const char* u = std::getenv("USER"); u && *u) return u;
    return std::to_string(::geteuid());
}

std::string fileSha256(const std::string& path, const std::atomic<bool>* stop) {
    // Opened once and without waiting: a FIFO's open would block until a writer came, and a
    // device never ends. Only a regular file has a content to record.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {};
    }
    SHA2_CTX ctx;
    SHA256Init(&ctx);
    std::array<std::uint8_t, 1 << 16> chunk;
    bool whole = false;
    while (!(stop && stop->load(std::memory_order_relaxed))) {
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            whole = n == 0;
            break;
        }
        SHA256Update(&ctx, chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (!whole) return {};
    std::uint8_t digest[SHA256_DIGEST_LENGTH];
    SHA256Final(digest, &ctx);
    std::string hex;
    char two[3];
    for (std::uint8_t byte : digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

}  // namespace hostsys
