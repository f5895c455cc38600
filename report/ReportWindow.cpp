#include "report/ReportWindow.h"

#include "platform/AppIcon.h"
#include "platform/Twips.h"
#include "report/ExportPage.h"
#include "report/ImportPage.h"
#include "report/PrintPage.h"
#include "report/SyncPage.h"

#include "report/Scrolling.h"
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The help topics of the pages: 印刷, 書き出し, 取り込み, 同期.
constexpr int kHelpTopics[] = {30, 31, 32, 33};

} // namespace

void ReportWindow::placeOn(QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // As large as the pages like, as far as the screen allows, in its middle.
    Twips::resizeGrown(this, 840, 700, screen);
    const QRect room = screen->availableGeometry();
    move(room.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
}

ReportWindow::ReportWindow(const QString& databasePath, const QString& password, const QString& settingsFolder)
    : m_settings(settingsFolder.isEmpty() ? Settings() : Settings(settingsFolder))
{
    setObjectName(QStringLiteral("NURABERP"));
    setWindowTitle(QStringLiteral("ぬ：住所録　印刷"));
    setWindowIcon(AppIcon::icon());

    // Made first, so that the window's first control is its first (before the tabs themselves).
    m_page = new PrintPage(databasePath, password, m_settings, this);
    // The same selection goes out on the 書き出し page; what the 取り込み page adds shows in
    // the selection at once.
    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("Pages"));
    tabs->addTab(m_page, QStringLiteral("印刷"));
    m_export = new ExportPage(
        databasePath, password, [this] { return m_page->selection(); }, m_settings, tabs);
    tabs->addTab(scrolling(m_export), QStringLiteral("書き出し"));
    m_import = new ImportPage(databasePath, password, m_settings, tabs);
    connect(m_import, &ImportPage::imported, m_page, &PrintPage::updateCount);
    tabs->addTab(scrolling(m_import), QStringLiteral("取り込み"));
    auto* sync = new SyncPage(databasePath, password, m_settings, tabs);
    connect(sync, &SyncPage::synced, m_page, &PrintPage::updateCount);
    tabs->addTab(scrolling(sync), QStringLiteral("同期"));
    const auto topicOf = [this](int page) { setProperty("helpTopic", kHelpTopics[page]); };
    connect(tabs, &QTabWidget::currentChanged, this, topicOf);
    topicOf(0);
    auto* quit = new QPushButton(QStringLiteral("終了"), this);
    quit->setAutoDefault(false);
    connect(quit, &QPushButton::clicked, this, &QWidget::close);
    auto* all = new QVBoxLayout(this);
    all->addWidget(tabs);
    all->addWidget(quit, 0, Qt::AlignRight);
    // Room for the import preview's table without scrolling sideways at once.
    resize(Twips::grown(840), Twips::grown(700));
}

bool ReportWindow::open(Database::Failure* why)
{
    return m_page->open(why);
}
