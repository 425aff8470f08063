#include "transfers/VerdictViews.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>

#include "kit/Motion.h"
#include "model/ToolText.h"
#include "text/Bidi.h"
#include "text/ByteFormat.h"
#include "text/LocalizationTable.h"
#include "text/UnicodeText.h"

namespace marlox::zidodev::transfersui {

using namespace kit::Theme;

QString upperInAppLanguage(const std::string& text) {
    return qs(UnicodeText::uppercased(text, EngineLocalization::appLanguage().locale()));
}

VerdictLook verdictLook(const CardVerdict::Verdict& verdict) {
    const VerdictLook neutral{ink, Qt::transparent, white(0.25)};
    const VerdictLook amber{tungsten, withOpacity(tungsten, 0.08), withOpacity(tungsten, 0.45)};
    if (std::holds_alternative<CardVerdict::SafeToErase>(verdict))
        return {statusGreen, withOpacity(statusGreen, 0.10), withOpacity(statusGreen, 0.45)};
    if (std::holds_alternative<CardVerdict::SizeOnly>(verdict)) return amber;
    if (std::holds_alternative<CardVerdict::Failed>(verdict))
        return {statusRed, withOpacity(statusRed, 0.10), withOpacity(statusRed, 0.45)};
    if (const auto* w = std::get_if<CardVerdict::WithheldVerdict>(&verdict)) {
        using K = CardVerdict::Withheld::Kind;
        if (w->reason.kind == K::scanIncomplete || w->reason.kind == K::notReadBack) return amber;
    }
    return neutral;
}

// --- Verdict chip --------------------------------------------------------------------------------

CardVerdictChip::CardVerdictChip(const CardVerdict::Verdict& verdict, bool compact, double size, bool wraps,
                                 QWidget* parent)
    : QWidget(parent), verdict_(verdict), compact_(compact), wraps_(wraps), size_(size) {
    setFont(kit::monoFont(size, 0.03));
    QSizePolicy policy(wraps ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setHeightForWidth(wraps);
    setSizePolicy(policy);
    verdict_ = CardVerdict::NotYet{-1, -1};  // forces the first setVerdict to apply
    setVerdict(verdict);
}

void CardVerdictChip::setVerdict(const CardVerdict::Verdict& verdict) {
    if (verdict == verdict_) return;
    verdict_ = verdict;
    text_ = upperInAppLanguage((compact_ ? CardVerdict::compact(verdict) : CardVerdict::headline(verdict)).app());
    const auto sentence = qs(CardVerdict::sentence(verdict).app());
    setToolTip(sentence);
    setAccessibleName(sentence);
    updateGeometry();
    update();
}

QMarginsF CardVerdictChip::padding() const { return compact_ ? QMarginsF(6, 2, 6, 2) : QMarginsF(8, 4, 8, 4); }

std::vector<QString> CardVerdictChip::lines(double textWidth) const {
    if (!wraps_) return {text_};
    QTextLayout layout(text_, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    std::vector<QString> out;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, textWidth));
        out.push_back(text_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (out.size() > 3) {
        // The third line carries the rest, cut at its end.
        QString rest;
        for (std::size_t i = 2; i < out.size(); ++i) rest += (rest.isEmpty() ? "" : " ") + out[i];
        out.resize(2);
        out.push_back(QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, textWidth));
    }
    return out;
}

int CardVerdictChip::lineCount() const {
    return static_cast<int>(lines(width() - padding().left() - padding().right()).size());
}

QSize CardVerdictChip::sizeHint() const {
    const QFontMetricsF m(font());
    const auto pad = padding();
    return {static_cast<int>(std::ceil(m.horizontalAdvance(text_) + pad.left() + pad.right())),
            static_cast<int>(std::ceil(m.height() + pad.top() + pad.bottom()))};
}

QSize CardVerdictChip::minimumSizeHint() const {
    if (!wraps_) return sizeHint();
    const auto pad = padding();
    return {static_cast<int>(std::ceil(QFontMetricsF(font()).horizontalAdvance("MMMM") + pad.left() + pad.right())),
            sizeHint().height()};
}

int CardVerdictChip::heightForWidth(int width) const {
    const auto pad = padding();
    const auto n = lines(width - pad.left() - pad.right()).size();
    return static_cast<int>(std::ceil(QFontMetricsF(font()).height() * static_cast<double>(n) + pad.top() + pad.bottom()));
}

void CardVerdictChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto look = this->look();
    const auto shape = QRectF(rect());
    kit::paintSurface(p, shape, kit::Surface{5, look.fill, look.border, 1});
    p.setPen(look.text);
    p.setFont(font());
    const auto pad = padding();
    const QRectF inner = shape.adjusted(pad.left(), pad.top(), -pad.right(), -pad.bottom());
    const QFontMetricsF m(font());
    double y = inner.top();
    const auto flags = Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    for (const auto& line : lines(inner.width())) {
        p.drawText(QRectF(inner.left(), y, inner.width(), m.height()), flags, line);
        y += m.height();
    }
}

// --- Now line ------------------------------------------------------------------------------------

namespace {
constexpr int nowIndent = 162;
}

NowLine::NowLine(const TransferManager::CurrentFile& file, QWidget* parent)
    : QWidget(parent), label_(new LineText(text(file), kit::monoFont(11), inkMuted, Qt::ElideMiddle, false, this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFile(file);
}

QString NowLine::text(const TransferManager::CurrentFile& file) {
    if (file.bytes >= 1)
        return appText("Now: %@ · %@", {Bidi::isolated(file.rel), ByteFormat::human(file.bytes)});
    return appText("Now: %@", {Bidi::isolated(file.rel)});
}

void NowLine::setFile(const TransferManager::CurrentFile& file) {
    label_->setText(text(file));
    label_->setToolTip(qs(file.rel));
    setToolTip(qs(file.rel));
    updateGeometry();
    resizeEvent(nullptr);
}

bool NowLine::indented() const { return width() >= nowIndent + label_->sizeHint().width(); }

QSize NowLine::sizeHint() const { return {nowIndent + label_->sizeHint().width(), label_->sizeHint().height()}; }

void NowLine::resizeEvent(QResizeEvent*) {
    const int x = indented() ? nowIndent : 0;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int w = width() - x;
    label_->setGeometry(rtl ? 0 : x, 0, w, height());
}

// --- Post-delivery dots --------------------------------------------------------------------------

PostDeliveryDots::PostDeliveryDots(const QFont& font, const QColor& color, QWidget* parent)
    : QWidget(parent), color_(color) {
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tick_.setInterval(400);
    connect(&tick_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    tick_.start();
}

int PostDeliveryDots::phaseAt(double seconds) {
    const auto steps = static_cast<long long>(std::floor(seconds / 0.4));
    return static_cast<int>(((steps % 4) + 4) % 4);
}

int PostDeliveryDots::phase() const { return phaseAt(kit::nowSeconds()); }

QSize PostDeliveryDots::sizeHint() const {
    const QFontMetricsF m(font());
    return {static_cast<int>(std::ceil(3 * m.horizontalAdvance('.'))), static_cast<int>(std::ceil(m.height()))};
}

void PostDeliveryDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QFontMetricsF m(font());
    const int lit = phase();
    for (int i = 0; i < 3; ++i) {
        p.setPen(withOpacity(color_, i < lit ? 1.0 : 0.18));
        p.drawText(QPointF(i * m.horizontalAdvance('.'), m.ascent() + (height() - m.height()) / 2), ".");
    }
}

}  // namespace marlox::zidodev::transfersui
