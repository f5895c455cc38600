#pragma once

#include <QObject>
#include <QString>
#include <functional>

class BoundText;
class PostalData;
class QWidget;

// The entry window's postal code and address boxes helping each other from Japan Post's data:
// leaving 郵便番号 with a code while 住所 is empty puts the code's place into 住所 (a list to pick
// from when the code has several), the cursor at its end for the block number; leaving 住所 while
// 郵便番号 is empty offers the town's code, one key to accept. Each is an edit as if typed, which
// 取消 takes back; nothing happens when the focus went to a button or out of the window.
class PostalAssist : public QObject {
    Q_OBJECT
public:
    // `dataPath` is asked at each use: the application folder is known only once the program runs.
    PostalAssist(BoundText* postal, BoundText* address, std::function<QString()> dataPath, QWidget* window);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    PostalData& data() const;
    bool stillTyping() const;
    void afterPostal(const QString& typed);
    void afterAddress(const QString& typed);
    void put(BoundText* box, const QString& value);
    void say(QWidget* near, const QString& text);
    // The chosen one of `items`, shown as a list under `under`; -1 when dismissed.
    int pick(const QStringList& items, QWidget* under);

    BoundText* m_postal;
    BoundText* m_address;
    std::function<QString()> m_dataPath;
    QWidget* m_window;
};
