#pragma once
// One save-service call as JSON text: the member, the message text, the
// records (every key and value, in order) and, for stock counts, the extension and the
// edition flag. Containers are read through their members (Count, Item, Key, Value),
// so records made in another module read the same as our own. The context string is
// left out: it names the host's own database.
#include <functional>
#include <string>
#include <string_view>

#include "com/Variant.h"

namespace received {

struct SaveCall {
    std::string_view member;
    const com::Variant* records = nullptr;
    const com::Variant* message = nullptr;
    const com::Variant* extension = nullptr;  // stock counts only
    const com::Variant* gsp = nullptr;        // stock counts only
};

std::string toJson(const SaveCall& call);
// The same text handed to `sink` piece by piece (a record or a few at a time), so that
// a million records never sit in memory as one text.
void writeJson(const SaveCall& call, const std::function<void(std::string_view)>& sink);

}  // namespace received
