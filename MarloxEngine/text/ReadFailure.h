#pragma once
// Why a record, a file or a stored value could not be read: one sentence a person can act on,
// shown on its own or set into a longer message (where it takes that message's language).
// Readers return it beside their value, as std::variant<Value, ReadFailure>. Plain value; any
// thread.
#include <string>
#include <utility>

#include "text/EngineText.h"

namespace marlox {

struct ReadFailure {
    EngineText reason;

    // Wording that comes from elsewhere (the system's text for an errno, a parser's account).
    static ReadFailure verbatim(std::string wording) { return {EngineText::verbatim(std::move(wording))}; }
    friend bool operator==(const ReadFailure&, const ReadFailure&) = default;
};

}  // namespace marlox
