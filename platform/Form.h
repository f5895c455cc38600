#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class QMenuBar;
class QVBoxLayout;

// A top-level window as the program's windows are designed: a name that is its single
// instance's handle, an inner area sized in twips, title-bar boxes as listed, a help topic,
// and the load / activate / close handling of the design.
class Form : public QWidget {
    Q_OBJECT
public:
    enum Boxes { MinClose, CloseOnly, NoControlBox };

    Form(const QString& name, Boxes boxes, QWidget* parent = nullptr);

    QWidget* inner() const { return m_inner; }
    QMenuBar* addMenuBar();
    void setInnerSizeTw(int w, int h);
    // Places the window by its outer top-left corner, the window manager's frame included.
    void moveOuterTw(int x, int y);
    void moveOuter(QPoint p);
    // Puts this window's bottom edge on the other's top edge, left edges aligned, wherever
    // that lands, off the screen included.
    void placeAbove(const QWidget* other);
    // Centres the window's outer frame on the screen.
    void centreOuter();
    void setHelpTopic(int topic) { m_helpTopic = topic; }
    int helpTopic() const { return m_helpTopic; }
    bool isUnloading() const { return m_unloading; }

    // Runs the load handling once, before the first showing.
    void load();
    bool isLoaded() const { return m_loaded; }

    // The form of that name that is open, if any.
    static Form* find(const QString& name);
    // Brings the form forward and asks for it to become the active window.
    void bringForward();

protected:
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    // Asked before the window closes; false keeps it open.
    virtual bool Form_QueryUnload() { return true; }
    virtual void Form_Unload() {}

    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // Where the outer top-left goes, given the outer frame as it is now.
    using Placement = std::function<QPoint(const QRect& frame)>;
    void place(Placement where);
    void applyPlacement();
    void schedulePlacement();
    Placement m_placement;
    QWidget* m_inner;
    QVBoxLayout* m_layout;
    int m_helpTopic = 0;
    bool m_loaded = false;
    bool m_unloading = false;
    bool m_controlBox = true;
};

// Activation in the design's sense: the form became the program's active window coming from
// another of the program's forms, or is showing for the first time. Coming back from a message
// box or from another program is not an activation.
namespace Activation {
Form* lastActive();
}
