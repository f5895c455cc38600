/*
 * Synchronizes the address book with a CardDAV address book and lists the fields that were changed
 * on both sides. The entries are checked by ready(), client() turns them into a connection, and
 * testConnection() fills the box of address books that synchronize() takes its target from.
 * Account and password are stored by remember() only after a connection or a sync has succeeded.
 * Conflicts are kept in the book, so showConflicts() reads them again after each change, and the
 * synced signal tells the rest of the window that the book may differ.
 */
#include "report/SyncPage.h"

#include "platform/Phrases.h"
#include "platform/PasswordBox.h"

#include "platform/Twips.h"

#include "base/Settings.h"
#include "platform/MsgBox.h"
#include "report/Keyring.h"
#include "store/Database.h"
#include "store/Table.h"
#include "sync/CardDav.h"
#include "sync/SyncSettings.h"
#include "sync/SyncStore.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString accountOf(const QUrl& url, const QString& user)
{
    return user + QLatin1Char('@') + url.host();
}

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

} // namespace

SyncPage::SyncPage(const QString& bookPath, const QString& bookPassword, Settings& settings, QWidget* parent)
    : QWidget(parent), m_bookPath(bookPath), m_bookPassword(bookPassword), m_settings(settings)
{
    setObjectName(QStringLiteral("SyncPage"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("携帯電話などと同じ住所を、CardDAV サーバーのアドレス帳を通して"
                                                "両方向に同期します。"),
                                 this));
    auto* form = new QFormLayout;
    const SyncSettings::Account account = SyncSettings::load(settings);
    m_url = new QLineEdit(account.url.toString(), this);
    m_url->setObjectName(QStringLiteral("Url"));
    m_url->setPlaceholderText(QStringLiteral("https://example.jp/ （サーバーかアドレス帳のアドレス）"));
    m_user = new QLineEdit(account.user, this);
    m_user->setObjectName(QStringLiteral("User"));
    // Masked as the book's password boxes are, and wiped with the page.
    m_password = new PasswordBox(this);
    m_password->setObjectName(QStringLiteral("Password"));
    m_pin = new QLineEdit(QString::fromLatin1(account.pinnedCertificate), this);
    m_pin->setObjectName(QStringLiteral("Pin"));
    m_pin->setPlaceholderText(QStringLiteral("自己署名の証明書を使うときだけ（SHA-256 の指紋）"));
    form->addRow(QStringLiteral("サーバー"), m_url);
    form->addRow(QStringLiteral("ユーザー名"), m_user);
    form->addRow(QStringLiteral("パスワード"), m_password);
    form->addRow(QStringLiteral("証明書"), m_pin);
    m_keyring = new QLabel(this);
    m_keyring->setObjectName(QStringLiteral("Keyring"));
    m_keyring->setWordWrap(true);
    form->addRow(QString(), m_keyring);
    auto* bookRow = new QHBoxLayout;
    m_books = new QComboBox(this);
    m_books->setObjectName(QStringLiteral("Books"));
    m_books->setMinimumWidth(Twips::grown(300));
    // The address book used last becomes the only entry, shown by its address. synchronize() can
    // then run at once, as it tests the connection first only when this box is empty.
    if (account.collection.isValid() && !account.collection.isEmpty())
        m_books->addItem(account.collection.toString(), account.collection);
    auto* test = button(QStringLiteral("接続テスト"), "Test", this);
    connect(test, &QPushButton::clicked, this, &SyncPage::testConnection);
    bookRow->addWidget(m_books, 1);
    bookRow->addWidget(test);
    form->addRow(QStringLiteral("アドレス帳"), bookRow);
    layout->addLayout(form);

    auto* syncRow = new QHBoxLayout;
    auto* sync = button(QStringLiteral("同期"), "Sync", this);
    connect(sync, &QPushButton::clicked, this, &SyncPage::synchronize);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("Progress"));
    // A range of 0 to 0 would show a moving busy bar, so the idle bar gets 0 to 1.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);
    // No percentage before anything has run: 「0%」 read as a sync that had stopped.
    m_progress->setTextVisible(false);
    syncRow->addWidget(sync);
    syncRow->addWidget(m_progress, 1);
    layout->addLayout(syncRow);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("Status"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);

    auto* kept = new QGroupBox(QStringLiteral("食い違い（両方で変えられ、サーバーの値にした項目）"), this);
    auto* keptColumn = new QVBoxLayout(kept);
    m_conflicts = new QTreeWidget(kept);
    m_conflicts->setObjectName(QStringLiteral("Conflicts"));
    m_conflicts->setRootIsDecorated(false);
    m_conflicts->setHeaderLabels({QStringLiteral("氏名"), QStringLiteral("項目"), QStringLiteral("この住所録の値"),
                                  QStringLiteral("サーバーの値"), QStringLiteral("日時")});
    for (int c = 0; c < 4; ++c)
        m_conflicts->setColumnWidth(c, Twips::grown(c < 2 ? 120 : 170));
    keptColumn->addWidget(m_conflicts);
    auto* restore = button(QStringLiteral("この住所録の値に戻す"), "Restore", kept);
    connect(restore, &QPushButton::clicked, this, &SyncPage::restoreConflict);
    keptColumn->addWidget(restore, 0, Qt::AlignLeft);
    layout->addWidget(kept, 1);

    QString stored;
    // Looked up under the name remember() stores it by, and only when a user is known. If the
    // keyring gives nothing, the box stays empty and ready() asks for the password.
    if (!account.user.isEmpty() && Keyring::read(accountOf(account.url, account.user), &stored))
        m_password->setText(stored);
    // Conflicts from earlier runs are still in the book and show before a new sync.
    showConflicts();
}

std::unique_ptr<DavClient> SyncPage::client(const QUrl& url)
{
    auto c = std::make_unique<DavClient>(url, m_user->text(), m_password->text());
    // Fingerprints are often written with colons: AB:CD:12 becomes ABCD12. remember() saves the
    // same form.
    c->pinCertificate(m_pin->text().trimmed().remove(QLatin1Char(':')).toLatin1());
    // While an answer is awaited the window keeps painting; a modal 接続中… with its cancel keeps
    // the rest of the program (and a second click on 同期) out of the way meanwhile.
    DavClient* raw = c.get();
    // Only the first wait opens the dialog. It then stays up across the following requests instead
    // of flickering, until doneConnecting() removes it. Its cancel button reaches the client
    // through a plain pointer, so the dialog must not be left open once the client is gone.
    c->setInteractive([this, raw](bool waiting) {
        if (!waiting || m_connecting)
            return;
        // Minimum and maximum of 0 give a busy bar, since the length of the wait is unknown.
        m_connecting = new QProgressDialog(QStringLiteral("接続中…"), QStringLiteral("キャンセル"), 0, 0, this);
        m_connecting->setObjectName(QStringLiteral("Connecting"));
        m_connecting->setWindowTitle(QStringLiteral("同期"));
        m_connecting->setWindowModality(Qt::ApplicationModal);
        m_connecting->setMinimumDuration(0);
        m_connecting->setAutoClose(false);
        m_connecting->setAutoReset(false);
        connect(m_connecting, &QProgressDialog::canceled, this, [raw] { raw->cancel(); });
        m_connecting->show();
    });
    return c;
}

void SyncPage::doneConnecting()
{
    // Also runs when no dialog was opened, where deleting a null pointer does nothing. The reset
    // lets the next client open a dialog of its own.
    delete m_connecting;
    m_connecting = nullptr;
}

// Sets the reason in each branch and returns true when it is empty, so `why` must point to a
// string. The client made here carries no user or password; it is only asked whether it refuses
// the address.
bool SyncPage::ready(QString* why) const
{
    const QUrl url = QUrl::fromUserInput(m_url->text().trimmed());
    if (m_url->text().trimmed().isEmpty() || m_user->text().isEmpty())
        *why = QStringLiteral("サーバーのアドレスとユーザー名を入力してください。");
    else if (m_password->text().isEmpty())
        *why = QStringLiteral("パスワードを入力してください。");
    else
        *why = DavClient(url, QString(), QString()).refusal();
    return why->isEmpty();
}

void SyncPage::remember()
{
    const QUrl url = QUrl::fromUserInput(m_url->text().trimmed());
    // The settings get the address, user, chosen address book and fingerprint. The password goes
    // to the keyring alone.
    SyncSettings::save(m_settings, {url, m_user->text(), m_books->currentData().toUrl(),
                                    m_pin->text().trimmed().remove(QLatin1Char(':')).toLatin1()});
    Phrases::setWrapped(m_keyring, Keyring::write(accountOf(url, m_user->text()), m_password->text())
                           ? QStringLiteral("パスワードはキーリングに保存しました。")
                           : QStringLiteral("キーリングが使えないため、パスワードは保存していません。"
                                            "同期のたびに入力してください。"));
}

bool SyncPage::testConnection()
{
    // Declared first so that the 接続中… dialog goes away on each of the returns below.
    const auto done = qScopeGuard([this] { doneConnecting(); });
    QString why;
    if (!ready(&why)) {
        Phrases::setWrapped(m_status, why);
        return false;
    }
    const auto c = client(QUrl::fromUserInput(m_url->text().trimmed()));
    QList<CardDav::AddressBook> books;
    if (!CardDav::discover(*c, &books, &why)) {
        Phrases::setWrapped(m_status, why);
        return false;
    }
    // Read before the box is cleared, to select the same address book again by its URL. If the
    // server no longer lists it, the first one is taken.
    const QUrl chosen = m_books->currentData().toUrl();
    m_books->clear();
    // The path follows the name, so that two address books of the same name can be told apart. One
    // without a name shows its full address.
    for (const CardDav::AddressBook& b : books)
        m_books->addItem(b.name.isEmpty() ? b.url.toString() : QStringLiteral("%1（%2）").arg(b.name, b.url.path()),
                         b.url);
    const int again = m_books->findData(chosen);
    m_books->setCurrentIndex(again >= 0 ? again : 0);
    Phrases::setWrapped(m_status, QStringLiteral("接続できました。アドレス帳が %1 個あります。").arg(books.size()));
    // Comes after the box is filled again, because the entry selected there is what gets saved.
    remember();
    return true;
}

Syncer::Outcome SyncPage::synchronize()
{
    const auto done = qScopeGuard([this] { doneConnecting(); });
    Syncer::Outcome out;
    QString why;
    // The connection test runs only when the entries are complete and no address book is known
    // yet; its first find is then the target.
    if (!ready(&why) || (m_books->count() == 0 && !testConnection())) {
        // An empty reason means that testConnection() failed, and its own message already stands
        // in the status line.
        if (!why.isEmpty())
            Phrases::setWrapped(m_status, why);
        out.error = m_status->text();
        return out;
    }
    Database::Failure failure;
    const auto db = Database::open(m_bookPath, m_bookPassword, Database::Shared, &failure);
    if (!db) {
        Phrases::setWrapped(m_status, out.error = QStringLiteral("住所録を開けません。"));
        return out;
    }
    // Held until the function returns, so it covers the question about deletions and the second
    // run as well.
    const Syncer::Lock lock(m_bookPath);
    if (!lock.held()) {
        Phrases::setWrapped(m_status, out.error = lock.why());
        return out;
    }
    Syncer::Options o;
    o.collection = m_books->currentData().toUrl();
    o.progress = [this](const QString& step, int done, int total) {
        m_progress->setTextVisible(true);
        // A step without a total would give a range of 0 to 0 and turn the bar into a busy one, so
        // the maximum is at least 1.
        m_progress->setRange(0, std::max(total, 1));
        m_progress->setValue(done);
        Phrases::setWrapped(m_status, step + QStringLiteral("…"));
    };
    // Connects to the chosen address book's own address, not to the server address typed above.
    const auto c = client(o.collection);
    out = Syncer::run(*db, *c, o);
    // The run came back with counts instead of a result, because it would delete many records. It
    // goes on only after a yes, as a second full run with allowMassDeletion set; No is the default
    // answer.
    if (out.kind == Syncer::Outcome::AskDeletion) {
        Message ask{Message::lines({QStringLiteral("この同期で、この住所録の %1 件中 %2 件、サーバーの %3 件中 %4 件が"
                                                   "削除されます。")
                                        .arg(out.sizeHere)
                                        .arg(out.deleteHere)
                                        .arg(out.sizeThere)
                                        .arg(out.deleteThere),
                                    QStringLiteral("続けますか？")}),
                    Message::Question, Message::YesNo, window()->windowTitle()};
        ask.defaultNo = true;
        if (MsgBox::show(ask, this) != Message::AnsYes) {
            Phrases::setWrapped(m_status, QStringLiteral("同期をやめました。何も変えていません。"));
            return out;
        }
        o.allowMassDeletion = true;
        out = Syncer::run(*db, *c, o);
    }
    // The steps left their own range behind. The bar ends full after a finished sync and empty
    // after a failed one.
    m_progress->setRange(0, 1);
    m_progress->setValue(out.kind == Syncer::Outcome::Done ? 1 : 0);
    if (out.kind == Syncer::Outcome::Done) {
        Phrases::setWrapped(m_status, QStringLiteral("同期しました。\n") + Syncer::summary(out));
        remember();
    } else {
        Phrases::setWrapped(m_status, QStringLiteral("同期できませんでした。") + out.error);
    }
    // Done after a failed run as well, so the list and the other pages show what the book now
    // holds.
    showConflicts();
    emit synced();
    return out;
}

void SyncPage::showConflicts()
{
    // Cleared before the book is opened, so a failure below leaves an empty list rather than
    // outdated rows.
    m_conflicts->clear();
    Database::Failure failure;
    // synchronize() calls this while its own connection is still open; both open the book as
    // shared.
    const auto db = Database::open(m_bookPath, m_bookPassword, Database::Shared, &failure);
    if (!db)
        return;
    SyncStore store(*db);
    QList<SyncStore::Conflict> list;
    if (!store.ready() || !store.conflicts(&list))
        return;
    for (const SyncStore::Conflict& c : list) {
        Contact record;
        bool found = false;
        // `found` is not consulted: a conflict gets its row even when its record cannot be read.
        store.record(c.id, &record, &found);
        // Field numbers in a conflict start one entry later in the table's list: field 0 takes its
        // name from entry 1.
        auto* item = new QTreeWidgetItem(
            m_conflicts, {record[Contact::Name], Table::fields().value(c.field + 1), c.local, c.server, c.at});
        // The conflict's number, by which restoreConflict() names it to the store.
        item->setData(0, Qt::UserRole, c.number);
    }
}

void SyncPage::restoreConflict()
{
    const QTreeWidgetItem* item = m_conflicts->currentItem();
    if (!item)
        return;
    Database::Failure failure;
    const auto db = Database::open(m_bookPath, m_bookPassword, Database::Shared, &failure);
    // A book that does not open and a value that cannot be restored end in the same message, and
    // the row stays in the list.
    if (!db || !SyncStore(*db).restore(item->data(0, Qt::UserRole).toLongLong())) {
        MsgBox::show({QStringLiteral("元に戻せませんでした。"), Message::Warning, Message::Ok, window()->windowTitle()},
                     this);
        return;
    }
    Phrases::setWrapped(m_status, QStringLiteral("この住所録の値に戻しました。次の同期でサーバーにも送られます。"));
    // Rebuilds the list and deletes its items, so `item` must not be used after this.
    showConflicts();
    emit synced();
}
