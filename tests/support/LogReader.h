/*
 * Flattens a log pane's document into one entry per paragraph, in display order, so tests can
 * compare text and colour.
 */
#ifndef LOGREADER_H
#define LOGREADER_H

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>

// One paragraph of the log pane as the user sees it: its text and colour.
struct LogEntry
{
    QString text;
    QString color;
};

inline QList<LogEntry> logEntries(const QPlainTextEdit *view)
{
    QList<LogEntry> entries;
    const QTextDocument *doc = view->document();
    // An empty document still holds one blank block, which would otherwise count as an entry.
    if (doc->isEmpty())
        return entries;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QString color;
        // The first fragment's colour stands for the whole paragraph, as "#rrggbb"; a blank
        // paragraph has no fragment and keeps an empty string.
        if (const QTextBlock::iterator it = block.begin(); !it.atEnd())
            color = it.fragment().charFormat().foreground().color().name();
        entries.append({block.text(), color});
    }
    return entries;
}

inline QStringList logTexts(const QPlainTextEdit *view)
{
    QStringList texts;
    for (const LogEntry &e : logEntries(view))
        texts << e.text;
    return texts;
}

#endif // LOGREADER_H
