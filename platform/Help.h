#pragma once

#include <QString>

class QWidget;

// F1 help: the program's active window opens the help file at its topic number; a window
// without one does nothing. The viewer is one window of our own showing N_JY.HLP, an HTML file
// with one anchor "topicN" per topic.
namespace Help {

void setFile(const QString& path);
QString file();

// Sends F1 to the window of `from`, the program's active window when it is pressed or clicked
// there; without `from`, to the active window. A window that is no Form gives its topic in its
// "helpTopic" property.
void sendF1(QWidget* from = nullptr);
void showTopic(int topic);
// Closes the viewer if this program opened it.
void quit();

// For tests: the topic on display, or 0 when the viewer is closed.
int topicShown();

} // namespace Help
