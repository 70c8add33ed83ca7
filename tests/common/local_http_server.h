// A tiny HTTP server on 127.0.0.1 for the browser tests: fixed pages by path, 404 for the rest.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace orvane::test {

class LocalHttpServer : public QTcpServer
{
public:
    LocalHttpServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection())
                serve(socket);
        });
        listen(QHostAddress::LocalHost);
    }
    void set_page(const QString &path, const QByteArray &html) { m_pages.insert(path, html); }
    // The address of a page; another host name works where the test maps it to 127.0.0.1.
    QUrl url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const
    {
        QUrl u;
        u.setScheme(QStringLiteral("http"));
        u.setHost(host);
        u.setPort(serverPort());
        u.setPath(path);
        return u;
    }

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_requests[socket] += socket->readAll();
            const QByteArray &request = m_requests[socket];
            if (!request.contains("\r\n\r\n"))
                return;
            const QList<QByteArray> first_line = request.left(request.indexOf("\r\n")).split(' ');
            const QString path = first_line.size() > 1 ? QString::fromLatin1(first_line.at(1)) : QString();
            const bool found = m_pages.contains(path);
            const QByteArray body = found ? m_pages.value(path) : QByteArrayLiteral("not found");
            socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                          QByteArrayLiteral("Content-Type: text/html; charset=utf-8\r\nContent-Length: ") +
                          QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
            m_requests.remove(socket);
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    QHash<QString, QByteArray> m_pages;
    QHash<QTcpSocket *, QByteArray> m_requests;
};

} // namespace orvane::test
