#pragma once
// Which tools are at work, and on which paths: every tool that works on a card, drive or folder
// registers each run when it starts and withdraws it when it is over. The quit question, the run
// hold and automation read the busy tools; Card Check and Speed Test refuse a busy card; every
// scratch sweep asks before each removal whether the volume is still idle.
//
// One per application. `begin`, `end` and the lists run on the main thread; `isIdle` and the idle
// tests it hands out may be asked on any thread (the busy paths are published under their own lock).
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace marlox::zidodev {

class ToolActivity {
public:
    // In the order every list of tools follows.
    enum class Tool { restore, proxies, recovery, cardCheck, speedTest, verifyFolder };
    static constexpr std::array<Tool, 6> allTools{Tool::restore,   Tool::proxies,   Tool::recovery,
                                                  Tool::cardCheck, Tool::speedTest, Tool::verifyFolder};
    static std::string_view rawName(Tool tool);
    static std::optional<Tool> fromRawName(std::string_view name);
    // "Restore from Timeline", "Card Check", … in the interface language.
    static std::string title(Tool tool);

    ToolActivity();

    // Paths are compared as whole strings, nothing normalised. Every `begin` gets one `end` with
    // the same tool and path; an `end` without one changes no count.
    void begin(Tool tool, const std::string& path);
    void end(Tool tool, const std::string& path);
    std::vector<Tool> activeTools() const;
    std::vector<Tool> tools(const std::string& path) const;
    bool isIdle(const std::string& path) const;
    // `isIdle` for one path, callable on any thread for as long as anyone holds it.
    std::function<bool()> idleTest(std::string path) const;
    // Called after every begin and end.
    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    struct BusyPaths {
        mutable std::mutex lock;
        std::set<std::string> paths;
    };
    void changed();

    std::map<Tool, std::int64_t> toolCounts_;
    std::map<std::string, std::map<Tool, std::int64_t>> pathCounts_;
    std::shared_ptr<BusyPaths> busy_;
    std::function<void()> onChange_;
};

// The tools at work as the whole application sees them: those the application model counts
// (`running`) and those registered here, each once, in tool order.
std::vector<ToolActivity::Tool> busyTools(const std::vector<ToolActivity::Tool>& running, const ToolActivity& activity);

}  // namespace marlox::zidodev
