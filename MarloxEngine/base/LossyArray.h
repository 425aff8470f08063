#pragma once
// Lenient decoding of a JSON list: keeps the elements it can read, counts and
// names the ones it drops, so one unreadable entry does not cost the user the whole list.
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace marlox {

template <class T>
struct LossyArray {
    std::vector<T> elements;                // the elements that decoded, in their order
    int dropped = 0;                        // elements that did not decode
    std::vector<std::string> droppedNames;  // non-empty "name" text of dropped objects, in order

    // Reads element by element: the default decoder is `element.get<T>()` (nlohmann's
    // adl_serializer, i.e. an ADL `from_json`); a caller's decoder returns T (throwing drops the
    // element) or std::optional<T> (nullopt drops it). nullopt when `value` is not an array.
    static std::optional<LossyArray> decode(const nlohmann::json& value) {
        return decode(value, [](const nlohmann::json& element) { return element.template get<T>(); });
    }

    template <class Decoder>
    static std::optional<LossyArray> decode(const nlohmann::json& value, Decoder&& decodeElement) {
        if (!value.is_array()) return std::nullopt;
        LossyArray out;
        for (const nlohmann::json& element : value) {
            if (auto decoded = tryDecode(element, decodeElement)) {
                out.elements.push_back(std::move(*decoded));
                continue;
            }
            // Name probe: an object whose "name" is non-empty text; anything else is just skipped.
            if (element.is_object()) {
                const auto name = element.find("name");
                if (name != element.end() && name->is_string() && !name->template get_ref<const std::string&>().empty())
                    out.droppedNames.push_back(name->template get<std::string>());
            }
            ++out.dropped;
        }
        return out;
    }

    friend bool operator==(const LossyArray&, const LossyArray&) = default;

private:
    // Out of memory is not a shape this version cannot read: std::bad_alloc escapes; every other
    // exception from an element drops that element.
    template <class Decoder>
    static std::optional<T> tryDecode(const nlohmann::json& element, Decoder& decodeElement) {
        try {
            using Result = std::invoke_result_t<Decoder&, const nlohmann::json&>;
            if constexpr (std::is_same_v<std::remove_cvref_t<Result>, std::optional<T>>)
                return decodeElement(element);
            else
                return std::optional<T>(decodeElement(element));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            return std::nullopt;
        }
    }
};

}  // namespace marlox
