/*
 * A modal message box built from a skin layout. ShowMessageBox creates the window, Prepare fills
 * in the title and text and picks which buttons show, and Notify turns a click on the confirm or
 * cancel button into the value that ShowModal returns, 1 or 0.
 */
#include "MsgWnd.h"

#include <QLabel>

void CMsgWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DuiEvent::Click && msg.pSender) {
        const QString name = ControlName(msg.pSender);
        // Button names are compared without regard to case; clicks on other controls, and all
        // other messages, go on to the base window.
        if (name.compare("confirm_btn", Qt::CaseInsensitive) == 0) {
            Close(1);
            return;
        }
        if (name.compare("cancel_btn", Qt::CaseInsensitive) == 0) {
            Close(0);
            return;
        }
    }
    CFrameWnd::Notify(msg);
}

void CMsgWnd::Prepare(const QString& title, const QString& message, bool messageIsTextId,
                      int buttonMode) {
    if (!title.isEmpty()) {
        FindControl("MessageTitle").SetText(title);
    }
    if (!message.isEmpty()) {
        CControlUI text = FindControl("MessageText");
        // messages name files and carry other programs' words: shown as they are
        if (auto* label = text.as<QLabel>())
            label->setTextFormat(Qt::PlainText);
        if (messageIsTextId) {
            text.SetTextId(message);
        } else {
            text.SetText(message);
        }
    }
    // A buttonMode of 0 shows only confirm and 1 shows both; any other value leaves the layout's
    // own button visibility untouched.
    if (buttonMode == 0 || buttonMode == 1) {
        FindControl("confirm_btn").SetVisible(true);
        FindControl("cancel_btn").SetVisible(buttonMode == 1);
    }
}

int ShowMessageBox(QWidget* parent, const QString& title, const QString& message, int dpi,
                   bool messageIsTextId, int buttonMode) {
    CMsgWnd box(parent);
    // The window is created first, so Prepare can find the layout's controls before the DPI is set
    // and the window is centred.
    box.Create(parent, QStringLiteral("about_product_text"), 0, 0, 420, 220);
    box.Prepare(title, message, messageIsTextId, buttonMode);
    box.SetDPI(dpi);
    box.CenterWindow();
    // Any result other than 1, such as closing the window without a button, is reported as 0.
    return box.ShowModal() == 1 ? 1 : 0;
}
