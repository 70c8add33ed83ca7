#include "browser/bridge_token.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace orvane {

QString make_bridge_token()
{
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

QString bridge_token_script(const QString &token)
{
    // The wrapper keeps the original console.log and rewrites only a first argument that is a
    // string beginning with the prefix.
    return QStringLiteral("<script>(function(){var t=\"%1\",p=\"%2\",o=console.log;"
                          "console.log=function(){var a=Array.prototype.slice.call(arguments);"
                          "if(typeof a[0]===\"string\"&&a[0].indexOf(p)===0){"
                          "a[0]=p+t+\"|\"+a[0].substring(p.length);}"
                          "return o.apply(console,a);};})();</script>")
        .arg(token, CONSOLE_MESSAGE_PREFIX);
}

qsizetype bridge_token_position(const QString &html)
{
    static const QRegularExpression head_tag(QStringLiteral("<head(?=[\\s/>])[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression html_tag(QStringLiteral("<html(?=[\\s/>])[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression doctype(QStringLiteral("\\A\\s*<!doctype(?=[\\s>])[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    for (const QRegularExpression *re : {&head_tag, &html_tag, &doctype}) {
        const QRegularExpressionMatch m = re->match(html);
        if (m.hasMatch())
            return m.capturedEnd();
    }
    return 0;
}

QString inject_bridge_token(const QString &html, const QString &token)
{
    QString out = html;
    out.insert(bridge_token_position(html), bridge_token_script(token));
    return out;
}

} // namespace orvane
