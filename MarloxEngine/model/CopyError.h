#pragma once
// One failure a copy run records: which file (or "." for the run as a whole), what went wrong,
// and in which phase. Plain value; any thread.
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/EngineText.h"

namespace marlox {

struct CopyError {
    // The phases the copy engine records; the field itself is free text.
    struct Phase {
        static constexpr std::string_view scan = "scan";
        static constexpr std::string_view preflight = "preflight";  // the space check; file "."
        static constexpr std::string_view copy = "copy";
        static constexpr std::string_view move = "move";  // file "."
        static constexpr std::string_view verify = "verify";
        // The card gave different bytes (or none) when read a second time: the source, not the
        // destination, is what failed.
        static constexpr std::string_view stability = "stability";
        static constexpr std::string_view manifest = "manifest";
    };
    // The file of an error that concerns the whole run.
    static constexpr std::string_view wholeRun = ".";

    std::string file;  // relative to the source root
    EngineText text;
    std::string phase;

    CopyError(std::string file, EngineText text, std::string phase);
    // The older plain-text form, kept verbatim in every language.
    CopyError(std::string file, std::string message, std::string phase);

    // English, whatever the application language.
    const std::string& message() const { return text.english(); }

    // Texts compare by their English wording.
    friend bool operator==(const CopyError&, const CopyError&) = default;
};

// A refusal a destination words itself. `what()` is the application-language rendering.
class SimpleDestError : public std::exception, public EngineTextError {
public:
    explicit SimpleDestError(EngineText text) : text_(std::move(text)) {}
    // A catalogue sentence: the English wording with %@ / %d / %lld placeholders, and its arguments.
    SimpleDestError(std::string key, std::vector<LocalizedPayload::Arg> args) : text_(std::move(key), std::move(args)) {}

    EngineText engineText() const override { return text_; }
    const EngineText& text() const { return text_; }
    const char* what() const noexcept override { return text_.app().c_str(); }

private:
    EngineText text_;
};

}  // namespace marlox
