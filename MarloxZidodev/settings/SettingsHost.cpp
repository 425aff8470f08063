#include "settings/SettingsHost.h"

#include <QString>

namespace marlox::zidodev {

std::map<std::string, std::string> SettingsHost::exampleValues(const std::vector<TransferElement>& elements,
                                                               const std::map<std::string, std::string>& typed) {
    std::map<std::string, std::string> out;
    for (const auto& element : elements) {
        if (element.name.empty()) continue;
        const auto entered = typed.find(element.name);
        if (entered != typed.end() && !entered->second.empty())
            out[element.name] = entered->second;
        else if (!element.defaultValue.empty())
            out[element.name] = element.defaultValue;
        else if (!element.choices.empty() && !element.choices.front().empty())
            out[element.name] = element.choices.front();
        else if (QString::fromStdString(element.name).toLower() == QStringLiteral("client"))
            out[element.name] = "Ziraro";
        else
            out[element.name] = element.name;
    }
    return out;
}

}  // namespace marlox::zidodev
