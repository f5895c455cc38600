#pragma once

#include "base/Message.h"

#include <QList>
#include <functional>

class QWidget;

// Every message box of the program goes through here, so that tests can see each box shown
// and answer it without a dialog appearing.
namespace MsgBox {

Message::Answer show(const Message& m, QWidget* parent = nullptr);

// While an answerer is set, boxes are recorded and answered by it instead of being shown.
using Answerer = std::function<Message::Answer(const Message&)>;
void setAnswerer(Answerer a);
QList<Message>& shown();

} // namespace MsgBox
