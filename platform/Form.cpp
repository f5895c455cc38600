#include "platform/Form.h"

#include "platform/AppIcon.h"
#include "platform/Twips.h"
#include "store/RecordSource.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The forms in the order they were last active, most recent last.
QList<QPointer<Form>>& activeOrder()
{
    static QList<QPointer<Form>> order;
    return order;
}

} // namespace

// The form that was activated last, even while it closes: the one that comes forward after it
// is then entered "from another of the program's windows".
// Counts the requests to bring a window forward, so that a window closing hands activation back
// only if nothing else was brought forward meanwhile.
static int s_forwardRequests = 0;

static QPointer<Form>& lastActivated()
{
    static QPointer<Form> f;
    return f;
}

Form* Activation::lastActive()
{
    auto& order = activeOrder();
    order.removeAll(nullptr);
    return order.isEmpty() ? nullptr : order.last().data();
}

Form::Form(const QString& name, Boxes boxes, QWidget* parent)
    : QWidget(parent, Qt::Window), m_inner(new QWidget(this)), m_layout(new QVBoxLayout(this))
{
    setObjectName(name);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(AppIcon::icon());
    Qt::WindowFlags f = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    m_controlBox = boxes != NoControlBox;
    if (m_controlBox)
        f |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (boxes == MinClose)
        f |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(f);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->setSizeConstraint(QLayout::SetFixedSize);
    m_layout->addWidget(m_inner);
}

QMenuBar* Form::addMenuBar()
{
    auto* bar = new QMenuBar(this);
    bar->setNativeMenuBar(false);
    m_layout->setMenuBar(bar);
    return bar;
}

void Form::setInnerSizeTw(int w, int h)
{
    m_inner->setFixedSize(Twips::size(w, h));
}

void Form::moveOuterTw(int x, int y)
{
    moveOuter(Twips::point(x, y));
}

void Form::moveOuter(QPoint p)
{
    place([p](const QRect&) { return p; });
}

void Form::placeAbove(const QWidget* other)
{
    const QPointer<const QWidget> o(other);
    place([o, this](const QRect& frame) {
        if (!o)
            return frame.topLeft();
        // Before its first showing a window has no frame yet; it will get one like the other's.
        const int height = frame.height() > this->height() ? frame.height()
                                                           : this->height() + o->frameGeometry().height() - o->height();
        return QPoint(o->frameGeometry().left(), o->frameGeometry().top() - height);
    });
}

void Form::centreOuter()
{
    place([](const QRect& frame) {
        const QScreen* s = QGuiApplication::primaryScreen();
        return s ? s->availableGeometry().center() - QPoint(frame.width() / 2, frame.height() / 2) : frame.topLeft();
    });
}

void Form::place(Placement where)
{
    m_layout->activate();
    m_placement = std::move(where);
    applyPlacement();
    // A window manager reports the frame it puts around a window only once the window shows,
    // and until then Qt puts the inner area where the frame should go: the place is applied
    // again once the frame is known.
    if (isVisible())
        schedulePlacement();
}

void Form::applyPlacement()
{
    if (!m_placement)
        return;
    const QRect frame = frameGeometry();
    const QPoint target = m_placement(frame);
    if (frame.topLeft() != target)
        move(target);
}

void Form::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    schedulePlacement();
}

void Form::schedulePlacement()
{
    if (!m_placement)
        return;
    for (int ms : {0, 50, 150, 400})
        QTimer::singleShot(ms, this, &Form::applyPlacement);
    // Placed once, as a window sets its own place on load; after that it stays where the
    // user puts it.
    QTimer::singleShot(600, this, [this] { m_placement = nullptr; });
}

void Form::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    Form_Load();
}

Form* Form::find(const QString& name)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* f = qobject_cast<Form*>(w);
        if (f && f->objectName() == name && !f->m_unloading)
            return f;
    }
    return nullptr;
}

void Form::bringForward()
{
    ++s_forwardRequests;
    raise();
    activateWindow();
}

void Form::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    if (e->type() != QEvent::ActivationChange || !isActiveWindow() || m_unloading)
        return;
    const bool fromAnotherForm = lastActivated() != this;
    lastActivated() = this;
    activeOrder().removeAll(this);
    activeOrder().append(this);
    if (fromAnotherForm)
        Form_Activate();
}

void Form::closeEvent(QCloseEvent* e)
{
    // A window without a control box closes only through its own buttons or the program;
    // the window manager's close (Alt+F4) finds no close box to press.
    if (!m_controlBox && e->spontaneous()) {
        e->ignore();
        return;
    }
    if (!m_unloading) {
        if (!Form_QueryUnload()) {
            e->ignore();
            return;
        }
        m_unloading = true;
        Form_Unload();
        // The window's record sources go with it now, not whenever the widget is deleted,
        // so that a hold it had is free for the next window at once.
        for (RecordSource* source : findChildren<RecordSource*>())
            source->close();
    }
    e->accept();
    activeOrder().removeAll(this);
    // As on the desktop the design comes from, the window that was active before takes over;
    // not every window manager (nor the offscreen platform) does that by itself.
    if (Form* next = Activation::lastActive(); next && next->isVisible() && !next->isMinimized())
        QMetaObject::invokeMethod(
            next,
            [next, requests = s_forwardRequests] {
                const QWidget* active = QApplication::activeWindow();
                if (requests == s_forwardRequests && (!active || !active->isVisible()))
                    next->bringForward();
            },
            Qt::QueuedConnection);
}
