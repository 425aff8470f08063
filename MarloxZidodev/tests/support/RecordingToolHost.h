#pragma once
// A ToolHost that records what the tools ask of the application model: running-tool counts,
// stored settings, the panels opened (answered from a queue of scripted picks), and a demo flag.
#include <deque>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTest>

#include "model/ToolHost.h"

namespace marlox::test {

class RecordingToolHost : public zidodev::ToolHost {
public:
    bool demo = false;
    zidodev::VerifyToolSettings settings;
    std::vector<zidodev::VerifyToolSettings> stored;
    std::map<std::string, int> running;
    std::vector<std::string> events;  // "began verifyPlus", "ended verifyPlus", …
    std::deque<std::vector<std::filesystem::path>> picks;
    std::vector<zidodev::ChooserRequest> requests;
    std::optional<std::filesystem::path> savePick;
    std::vector<zidodev::SaveRequest> saveRequests;

    bool isDemo() const override { return demo; }
    zidodev::VerifyToolSettings verifySettings() const override { return settings; }
    void storeVerifySettings(const zidodev::VerifyToolSettings& s) override {
        settings = s;
        stored.push_back(s);
    }
    void toolBegan(std::string_view tool) override {
        ++running[std::string(tool)];
        events.push_back("began " + std::string(tool));
    }
    void toolEnded(std::string_view tool) override {
        --running[std::string(tool)];
        events.push_back("ended " + std::string(tool));
    }
    std::vector<std::filesystem::path> choose(const zidodev::ChooserRequest& request) override {
        requests.push_back(request);
        if (picks.empty()) return {};
        auto pick = picks.front();
        picks.pop_front();
        return pick;
    }
    std::optional<std::filesystem::path> chooseSaveLocation(const zidodev::SaveRequest& request) override {
        saveRequests.push_back(request);
        return savePick;
    }
    int runningCount(std::string_view tool) const {
        const auto found = running.find(std::string(tool));
        return found == running.end() ? 0 : found->second;
    }
    int anyRunning() const {
        int total = 0;
        for (const auto& [tool, count] : running) total += count;
        return total;
    }
};

// Turns the event loop until `done` holds (at most a minute: a bound, not a timing assertion).
template <class Done>
bool spinUntil(Done&& done) {
    return QTest::qWaitFor(std::forward<Done>(done), 60'000);
}

}  // namespace marlox::test
