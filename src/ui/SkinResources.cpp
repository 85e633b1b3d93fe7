/*
 * Finds the skin folder, reads its res.xml index of layouts, style sheet and popup-list colour,
 * and resolves names from layouts and language files to paths confined to that folder. One shared
 * instance holds the folder, the index and a text table. SetResourcePath must run before the path
 * lookups, because they all resolve against the folder it stored. LoadLanguage fills the table
 * that Translate, ItemText and ReloadTexts read.
 */
#include "SkinResources.h"

#include <QComboBox>

#include "SilentScope.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>
#include <QXmlStreamReader>

namespace {

// Caps for ReadSmallFile: 1 MiB for the index and the style sheet, 4 MiB for a language file.
constexpr qint64 kMaxIndexBytes = 1 << 20;
constexpr qint64 kMaxLanguageBytes = 4 << 20;

QString WithSlash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith('/')) {
        folder += '/';
    }
    return folder;
}

// A missing path, a directory, an oversized file or one that will not open all give an empty
// array.
QByteArray ReadSmallFile(const QString& path, qint64 limit) {
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > limit) {
        return {};
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.read(limit);
}

// The tab widget whose page the widget is, or none.
QTabWidget* TabsOfPage(QWidget* widget) {
    // A QTabWidget page's parent is the tab widget's internal stack, so the tab widget is the
    // grandparent; indexOf confirms the widget really is a page.
    QWidget* stack = widget->parentWidget();
    auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    return tabs && tabs->indexOf(widget) >= 0 ? tabs : nullptr;
}

void ApplyText(QWidget* widget, const QString& text) {
    // Pages are checked first, so a page that is also a label gets its tab title set, not its own
    // text.
    if (QTabWidget* tabs = TabsOfPage(widget)) {
        tabs->setTabText(tabs->indexOf(widget), text); // a page's text is its tab's title
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setPlaceholderText(text);
    } else {
        widget->setProperty("text", text);
    }
}

} // namespace

CSkinResources& CSkinResources::Instance() {
    static CSkinResources instance;
    return instance;
}

// Takes the first candidate that holds a res.xml; with none, it returns the first candidate as
// given, and SetResourcePath then fails on it.
QString CSkinResources::LocateSkinFolder() {
    const QString fromEnvironment = qEnvironmentVariable("VPC_SKIN_DIR");
    QStringList candidates;
    if (!fromEnvironment.isEmpty()) {
        candidates << fromEnvironment;
    }
    const QString programFolder = QCoreApplication::applicationDirPath();
    candidates << programFolder + "/skin" << programFolder + "/../share/vorna-control-center/skin";
#ifdef VPC_SOURCE_DIR
    candidates << QStringLiteral(VPC_SOURCE_DIR "/skin");
#endif
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate + "/res.xml").isFile()) {
            return WithSlash(QDir(candidate).absolutePath());
        }
    }
    return WithSlash(candidates.front());
}

// The old index is cleared first, so a failed load never mixes with a previous skin.
bool CSkinResources::SetResourcePath(const QString& folder) {
    m_folder = WithSlash(folder);
    m_layouts.clear();
    m_styleSheetFile.clear();
    m_popupListBackground = QColor();
    const QByteArray index = ReadSmallFile(m_folder + "res.xml", kMaxIndexBytes);
    if (index.isEmpty()) {
        return false;
    }
    QXmlStreamReader xml(index);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const auto attributes = xml.attributes();
        if (xml.name() == QLatin1String("Layout")) {
            // Names are stored in lower case and LayoutPath lowers its argument, so layout lookup
            // ignores case.
            const QString name = attributes.value("name").toString().toLower();
            const QString file = attributes.value("file").toString();
            if (!name.isEmpty() && !file.isEmpty()) {
                m_layouts.insert(name, file);
            }
        } else if (xml.name() == QLatin1String("StyleSheet")) {
            m_styleSheetFile = attributes.value("file").toString();
        } else if (xml.name() == QLatin1String("PopupList")) {
            m_popupListBackground = QColor::fromString(attributes.value("background"));
        }
    }
    if (xml.hasError()) {
        qWarning("Skin index res.xml is malformed: %s", qPrintable(xml.errorString()));
        // Entries read before the error stay, and the index still counts as loaded when it named a
        // layout.
        return !m_layouts.isEmpty();
    }
    return true;
}

// With m_folder "/skin/", img\a.png gives "/skin/img/a.png". "../x" cleans to "/x" and is refused,
// and so is an empty name, which cleans to "/skin".
QString CSkinResources::ResolveRelative(const QString& relative) const {
    QString cleaned = relative;
    cleaned.replace('\\', '/');
    const QString path = QDir::cleanPath(m_folder + cleaned);
    // Nothing named in a layout or an index may reach outside the skin folder.
    if (!path.startsWith(QDir::cleanPath(m_folder) + '/')) {
        return {};
    }
    return path;
}

QString CSkinResources::LayoutPath(const QString& nameOrFile) const {
    if (m_folder.isEmpty()) {
        return {};
    }
    const auto it = m_layouts.constFind(nameOrFile.toLower());
    // Anything that is not a layout name is taken as a file path inside the skin folder.
    QString path = ResolveRelative(it != m_layouts.constEnd() ? *it : nameOrFile);
    if (path.isEmpty()) {
        return {};
    }
    if (path.endsWith(".xml", Qt::CaseInsensitive)) {
        // "main.xml" is looked up as "main.ui".
        path = path.left(path.size() - 4) + ".ui";
    }
    return QFileInfo(path).isFile() ? path : QString();
}

QString CSkinResources::ImagePath(const QString& relative) const {
    // Resource paths and absolute paths pass through without being confined.
    if (relative.startsWith(':') || QFileInfo(relative).isAbsolute()) {
        return relative;
    }
    return ResolveRelative(relative);
}

// With m_folder "/skin/", url(skin:img/b.png) in the sheet becomes url(/skin/img/b.png); an
// unnamed, refused or unreadable sheet gives an empty string.
QString CSkinResources::StyleSheet() const {
    if (m_styleSheetFile.isEmpty()) {
        return {};
    }
    QString sheet =
        QString::fromUtf8(ReadSmallFile(ResolveRelative(m_styleSheetFile), kMaxIndexBytes));
    // Image urls in the sheet are relative to the skin folder.
    sheet.replace("url(skin:", "url(" + m_folder);
    return sheet;
}

// The name is stored and the texts emptied before any check, so after a failed load Translate
// returns ids unchanged.
bool CSkinResources::LoadLanguage(const QString& languageName, const QString& relativeFile) {
    m_languageName = languageName;
    m_texts.clear();
    const QString path = ResolveRelative(relativeFile);
    if (path.isEmpty()) {
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(ReadSmallFile(path, kMaxLanguageBytes), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning("Language file %s is unreadable", qPrintable(path));
        return false;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Values that are not strings are skipped.
        if (it.value().isString()) {
            m_texts.insert(it.key(), it.value().toString());
        }
    }
    return true;
}

QString CSkinResources::Translate(const QString& textId) const {
    const auto it = m_texts.constFind(textId);
    // An unknown id shows as itself.
    return it != m_texts.constEnd() ? *it : textId;
}

void CSkinResources::ReloadTexts(QWidget* root) const {
    if (!root) {
        return;
    }
    const SilentScope silent;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren returns descendants at every depth but never the root itself.
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        const QString textId = widget->property("textId").toString();
        if (!textId.isEmpty()) {
            ApplyText(widget, Translate(textId));
        }
        const QString toolTipId = widget->property("toolTipId").toString();
        if (!toolTipId.isEmpty()) {
            widget->setToolTip(Translate(toolTipId));
        }
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < combo->count(); ++i) {
                const QString itemId = combo->itemData(i, kItemTextIdRole).toString();
                if (!itemId.isEmpty()) {
                    combo->setItemText(i, ItemText(itemId, combo->itemData(i, kItemTextArgRole)));
                }
            }
        }
    }
}

QString CSkinResources::ItemText(const QString& textId, const QVariant& number) const {
    const QString text = Translate(textId);
    // "%1 files" with 3 gives "3 files"; without a stored number the text is used as is.
    return number.isValid() ? text.arg(number.toInt()) : text;
}

// Unlike SetResourcePath, this also forgets the language.
void CSkinResources::Clear() {
    m_folder.clear();
    m_layouts.clear();
    m_styleSheetFile.clear();
    m_popupListBackground = QColor();
    m_languageName.clear();
    m_texts.clear();
}
