// The window's status line as every layer sees it: a short sentence of what an action did or
// why it could not, said from anywhere on the UI thread and shown by the main window.
#pragma once

#include <QObject>
#include <QString>

class CStatusLine : public QObject {
    Q_OBJECT
public:
    static CStatusLine& Instance();
    // Says a sentence (already in the user's language); the main window shows it for a while.
    static void Say(const QString& text) { emit Instance().said(text); }

signals:
    void said(const QString& text);

private:
    CStatusLine() = default;
};
