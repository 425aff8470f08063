#pragma once
// Holds opened links and files until the main window has installed its handler and the usage
// agreement is accepted, then hands them over in arrival order. Main thread only.
#include <functional>
#include <string>
#include <vector>

namespace marlox::zidodev {

class URLRouter {
public:
    using Handler = std::function<void(const std::string& link)>;

    // Delivered at once when open with a handler, else kept.
    void open(const std::string& link);
    // Hands every kept link to the handler, in order, when open with a handler.
    void flush();
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    void setOpen(bool open) { open_ = open; }
    bool isOpen() const { return open_; }
    const std::vector<std::string>& pending() const { return pending_; }

private:
    std::vector<std::string> pending_;
    Handler handler_;
    bool open_ = false;
};

}  // namespace marlox::zidodev
