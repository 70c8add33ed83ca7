// The internal rule's text.
#include "archive/office_rules.h"

#include "documents/quote_render.h"

#include <QStringList>

namespace orvane {

namespace {

struct Article
{
    QString title;
    QStringList paragraphs;
};

QString or_blank(const QString &text, const QString &blank)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? blank : t;
}

std::vector<Article> articles(const OfficeRulesInput &in)
{
    const QString us = in.corporation ? QStringLiteral("当社") : QStringLiteral("当事業者");
    const QString head = in.corporation ? QStringLiteral("代表者") : QStringLiteral("事業主");
    const QString keep_years =
        in.corporation ? QStringLiteral("法人税法に定める保存期間（確定申告書の提出期限の翌日から7年間。"
                                        "欠損金の繰越控除を受ける事業年度は10年間）")
                       : QStringLiteral("所得税法に定める保存期間（7年間）");
    return {
        {QStringLiteral("目的"),
         {QStringLiteral(
             "この規程は、電子計算機を使用して作成する帳簿書類の保存方法等の特例に関する法律第7条に定める"
             "電子取引の取引情報（以下「電子取引データ」という。）について、正当な理由のない訂正及び削除を"
             "防止し、その真実性を確保するために必要な事項を定める。")}},
        {QStringLiteral("適用範囲"),
         {QStringLiteral(
              "この規程は、%1が電子メール、ファクシミリ送信その他の電磁的方法により送付し、又は受領する"
              "見積書、請求書、納品書、領収書その他これらに準ずる書類の電子取引データに適用する。")
              .arg(us)}},
        {QStringLiteral("管理責任者"),
         {QStringLiteral("電子取引データの保存の管理責任者は%1とする。").arg(head),
          QStringLiteral("管理責任者は、この規程が守られていることを随時確認する。")}},
        {QStringLiteral("保存の方法"),
         {QStringLiteral(
              "電子取引データは、業務に用いる販売管理アプリケーション（以下「アプリ」という。）の"
              "「電子取引の保存」機能により、送付又は受領した時点のファイルのまま、データフォルダ内の"
              "保管庫（archive フォルダ）に保存する。"),
          QStringLiteral(
              "保存したファイルには、取引年月日、取引金額、取引先、書類の種類及び番号を索引として記録し、"
              "これらの項目により検索できる状態を保つ。"),
          QStringLiteral(
              "アプリは保存したファイルを変更せず、保存、送付、版の差替え及び取消の都度、その履歴を"
              "前の記録と連鎖した形で記録する。")}},
        {QStringLiteral("訂正及び削除の原則禁止"),
         {QStringLiteral("保存した電子取引データは、訂正し、又は削除してはならない。"),
          QStringLiteral(
              "書類の内容を改める必要があるときは、元のデータを残したまま新たな版を作成して送付し、"
              "元のデータはそのまま保存する。取引を取りやめたときも、データは削除せず、取消として記録する"
              "。")}},
        {QStringLiteral("やむを得ず訂正又は削除する場合の手続"),
         {QStringLiteral(
              "業務処理上やむを得ない理由により保存したデータを訂正し、又は削除する必要が生じたときは、"
              "担当者はあらかじめ、訂正削除の日付、対象となるデータの内容、訂正削除の内容及び理由を記載した"
              "申請書を管理責任者に提出し、その承認を受けなければならない。"),
          QStringLiteral(
              "管理責任者は、承認した申請書及び処理の結果を記録した文書を、当該データの保存期間が満了する"
              "まで保存する。")}},
        {QStringLiteral("定期的な検査"),
         {QStringLiteral(
              "管理責任者は、少なくとも毎月1回及びデータの復元を行ったときに、アプリの「保管庫を検査」機能に"
              "より、保存したファイルが索引の記録と一致すること及び履歴に欠落や書換えがないことを確認する。"),
          QStringLiteral("検査で問題が見つかったときは、その原因を調査し、結果を記録して保存する。")}},
        {QStringLiteral("保存期間"),
         {QStringLiteral(
              "電子取引データは、%1保存する。保存期間が満了したデータも、管理責任者の承認なく削除しない。")
              .arg(keep_years)}},
        {QStringLiteral("税務調査等への対応"),
         {QStringLiteral(
             "税務職員から電子取引データの提示又は提出を求められたときは、アプリの「税務調査用に書き出す」"
             "機能により、求められた期間のファイル及び索引（CSV形式）を速やかに提出する。")}},
    };
}

} // namespace

bool looks_like_corporation(const QString &company_name)
{
    static const QStringList marks = {
        QStringLiteral("株式会社"), QStringLiteral("有限会社"), QStringLiteral("合同会社"),
        QStringLiteral("合資会社"), QStringLiteral("合名会社"), QStringLiteral("法人"),
        QStringLiteral("㈱"),       QStringLiteral("㈲"),       QStringLiteral("(株)"),
        QStringLiteral("（株）"),   QStringLiteral("(有)"),     QStringLiteral("（有）"),
    };
    for (const QString &m : marks) {
        if (company_name.contains(m))
            return true;
    }
    return false;
}

QString office_rules_text(const OfficeRulesInput &in)
{
    const QString company = or_blank(in.company_name, QStringLiteral("＿＿＿＿＿＿＿＿"));
    const QString person = or_blank(in.representative_name, QStringLiteral("＿＿＿＿＿＿＿＿"));
    QStringList out;
    out << OFFICE_RULES_TITLE << QString() << company << QString();
    int number = 1;
    for (const Article &a : articles(in)) {
        out << QStringLiteral("（%1）").arg(a.title);
        for (int i = 0; i < a.paragraphs.size(); ++i)
            out << (i == 0 ? QStringLiteral("第%1条　").arg(number) : QStringLiteral("%1　").arg(i + 1)) +
                       a.paragraphs.at(i);
        out << QString();
        ++number;
    }
    out << QStringLiteral("附則")
        << QStringLiteral("この規程は、%1から施行する。").arg(format_document_date(in.date)) << QString()
        << QStringLiteral("制定日　%1").arg(format_document_date(in.date))
        << QStringLiteral("%1　%2").arg(company)
        << QStringLiteral("%1　%2　　　　印")
               .arg(in.corporation ? QStringLiteral("代表者") : QStringLiteral("事業主"), person);
    return out.join(u'\n');
}

QString office_rules_html(const OfficeRulesInput &in)
{
    const QString company = or_blank(in.company_name, QStringLiteral("＿＿＿＿＿＿＿＿")).toHtmlEscaped();
    const QString person =
        or_blank(in.representative_name, QStringLiteral("＿＿＿＿＿＿＿＿")).toHtmlEscaped();
    QString h = QStringLiteral("<html><body style=\"font-family: %1; font-size: 10.5pt;\">")
                    .arg(DOCUMENT_FONT_FAMILY);
    h += QStringLiteral("<h2 align=\"center\">%1</h2>").arg(OFFICE_RULES_TITLE.toHtmlEscaped());
    h += QStringLiteral("<p align=\"right\">%1</p>").arg(company);
    int number = 1;
    for (const Article &a : articles(in)) {
        h += QStringLiteral("<p style=\"margin-top: 10px;\"><b>（%1）</b><br>").arg(a.title.toHtmlEscaped());
        for (int i = 0; i < a.paragraphs.size(); ++i) {
            if (i > 0)
                h += QStringLiteral("<br>");
            h += (i == 0 ? QStringLiteral("第%1条　").arg(number) : QStringLiteral("%1　").arg(i + 1)) +
                 a.paragraphs.at(i).toHtmlEscaped();
        }
        h += QStringLiteral("</p>");
        ++number;
    }
    h += QStringLiteral("<p style=\"margin-top: 10px;\"><b>附則</b><br>この規程は、%1から施行する。</p>")
             .arg(format_document_date(in.date));
    h += QStringLiteral(
             "<p align=\"right\" style=\"margin-top: 30px;\">制定日　%1<br>%2<br>%3　%4　　　　印</p>")
             .arg(format_document_date(in.date), company,
                  in.corporation ? QStringLiteral("代表者") : QStringLiteral("事業主"), person);
    h += QStringLiteral("</body></html>");
    return h;
}

QString archive_settings_explanation()
{
    return QStringLiteral(
        "メール・FAX・PDFで送付した書類は、送付した時点のPDFのまま「電子取引の保存」に自動で保管されます"
        "（電子帳簿保存法）。\n"
        "保管したファイルは訂正・削除せず、事務処理規程を印刷・署名して備え付けてください。");
}

} // namespace orvane
