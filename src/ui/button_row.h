#pragma once

#include <vector>

#include <QWidget>

class QPushButton;

namespace tavrelin {

// The window's row of buttons, left-aligned at their preferred widths, with
// one more control at the row's right end. When the row is too narrow for
// both, that control moves to a line of its own under the buttons, still
// right-aligned; when it is too narrow for the buttons themselves (a small
// screen at a large scale), they go on in a further line. Nothing is ever
// cut or overlaps anything else.
class ButtonRow final : public QWidget {
public:
    ButtonRow(const std::vector<QPushButton*>& buttons, QWidget* trailing, int spacing);

    QSize sizeHint() const override;  // everything on one line
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placement {
        std::vector<QRect> buttons;
        QRect trailing;
        int height = 0;
    };
    Placement placementFor(int width) const;
    void place();

    std::vector<QPushButton*> buttons_;
    QWidget* trailing_;
    int spacing_;
};

}  // namespace tavrelin
