// Names of archived documents.
#include "archive/archive_naming.h"

#include <QTextBoundaryFinder>

namespace orvane {

namespace {

bool refused_in_names(QChar c)
{
    switch (c.unicode()) {
    case '/':
    case '\\':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
        return true;
    default:
        break;
    }
    // Control characters, the line and paragraph separators and invisible format characters (bidi
    // overrides would make a name read differently from what it is).
    const QChar::Category cat = c.category();
    return cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Separator_Line ||
           cat == QChar::Separator_Paragraph;
}

// The first max_chars grapheme clusters of text.
QString cut_graphemes(const QString &text, int max_chars)
{
    if (text.size() <= max_chars)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype end = 0;
    while (count < max_chars) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        end = next;
        ++count;
    }
    return text.left(end);
}

int grapheme_count(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString trimmed_of_spaces_and_dots(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto strip = [](QChar c) { return c.isSpace() || c == u'.' || c == u'_'; };
    while (begin < end && strip(text.at(begin)))
        ++begin;
    while (end > begin && strip(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString archive_name_part(const QString &text, int max_chars)
{
    QString out;
    out.reserve(text.size());
    bool last_replaced = false;
    for (QChar c : text) {
        if (refused_in_names(c) || c.isSpace()) {
            // Spaces, tabs and line breaks become single spaces inside a name; refused characters one "_".
            const QChar replacement = c.isSpace() ? u' ' : u'_';
            if (last_replaced && !out.isEmpty() && out.back() == replacement)
                continue;
            out.append(replacement);
            last_replaced = true;
            continue;
        }
        out.append(c);
        last_replaced = false;
    }
    // Lone surrogates cannot be written as UTF-8; they would become replacement characters anyway.
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            out[i] = u'_';
    }
    return trimmed_of_spaces_and_dots(cut_graphemes(trimmed_of_spaces_and_dots(out), max_chars));
}

QString archive_amount_text(std::int64_t yen)
{
    const QString digits = QString::number(yen < 0 ? -yen : yen);
    QString out;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.append(u',');
        out.append(digits.at(i));
    }
    return yen < 0 ? QStringLiteral("-") + out : out;
}

QString archive_file_name(const QDate &date, std::int64_t total, const QString &counterparty,
                          const QString &document_type, const QString &number, int version, int clash)
{
    QString party = archive_name_part(counterparty, ARCHIVE_COUNTERPARTY_MAX_CHARS);
    if (party.isEmpty())
        party = QStringLiteral("取引先未設定");
    QString kind = archive_name_part(document_type, 20);
    if (kind.isEmpty())
        kind = QStringLiteral("書類");
    const QString num = archive_name_part(number, 40);
    QString tail;
    if (version > 1)
        tail += QStringLiteral("_v%1").arg(version);
    if (clash > 1)
        tail += QStringLiteral("_(%1)").arg(clash);
    tail += QStringLiteral(".pdf");
    const QString head = date.toString(QStringLiteral("yyyyMMdd")) + u'_' + archive_amount_text(total) + u'_';
    QString middle = u'_' + kind + (num.isEmpty() ? QString() : u'_' + num);
    // The counterparty gives way first when the whole name is too long for the byte limit.
    int graphemes = grapheme_count(party);
    while (true) {
        const QString name = head + party + middle + tail;
        if (name.toUtf8().size() <= ARCHIVE_FILE_NAME_MAX_BYTES || graphemes <= 1)
            return name;
        graphemes = std::max(1, graphemes - 4);
        party = trimmed_of_spaces_and_dots(cut_graphemes(party, graphemes));
        if (party.isEmpty())
            party = QStringLiteral("_");
    }
}

QString archive_relative_path(const QDate &date, const QString &file_name)
{
    return date.toString(QStringLiteral("yyyy")) + u'/' + date.toString(QStringLiteral("MM")) + u'/' +
           file_name;
}

} // namespace orvane
