#pragma once
// How dropped files reach the Verify sheet: the items of a drop read from its text/uri-list in
// drop order, and the strip at the top of the Verify screen that names the path being verified
// and invites a drop. The sheet takes drops over its whole surface; the strip takes none.
// Main thread only (droppedItems is pure).
#include <optional>
#include <string>
#include <vector>

#include <QWidget>

class QMimeData;

namespace marlox::zidodev {

// Stands in for an item that claimed to be a file but gave no usable file URL; not a file URL
// itself, so the intake refuses it while still counting it as dropped.
inline constexpr const char* unreadableDropItem = "x-marlox-unreadable-drop:item";

// The dropped items as URL texts, in drop order: file URLs as they came, the placeholder for a
// "file:" item that names no local file, and nothing for items that are not files at all.
std::vector<std::string> droppedItems(const QMimeData& data);

class VerifyDropStrip : public QWidget {
    Q_OBJECT
public:
    VerifyDropStrip(std::optional<std::string> target, bool hovering, QWidget* parent = nullptr);

    const std::optional<std::string>& target() const { return target_; }
    bool hovering() const { return hovering_; }
    QString instruction() const;
    // The path as shown; null without a target.
    QWidget* pathText() const { return path_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<std::string> target_;
    bool hovering_;
    QWidget* path_ = nullptr;
};

}  // namespace marlox::zidodev
