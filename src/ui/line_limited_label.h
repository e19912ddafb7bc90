#pragma once

#include <QLabel>

namespace tavrelin {

// A read-only label that, once given a line limit, wraps its text at word
// boundaries into at most that many lines and ends the last one with "…"
// when text is left over. Without a limit it is a plain one-line QLabel.
class LineLimitedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit LineLimitedLabel(const QString& text, QWidget* parent = nullptr);

    // 0: no limit (one line, no wrapping).
    void setMaximumNumberOfLines(int lines);
    int maximumNumberOfLines() const { return maximumLines_; }

    // The lines as shown at `width` pixels.
    QStringList visibleLines(int width) const;

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int maximumLines_ = 0;
};

}  // namespace tavrelin
