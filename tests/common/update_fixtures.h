// Test helpers for the update: a small HTTP server on 127.0.0.1 and a signer of manifests with a key
// pair made for the test (libsodium).
#pragma once

#include "config/config.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>
#include <sodium.h>

namespace orvane::test {

// Answers GET requests from a table of paths. Unknown paths get 404; a held response waits until
// release_held(); a trickled one sends its head at once and then its body one byte every
// trickle_ms, like a server that keeps a connection alive without ever finishing. Every request is
// recorded with its headers (names in lower case).
class LocalHttpServer
{
public:
    struct Response
    {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        bool hold = false;
        int trickle_ms = 0;
    };
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;
    };

    LocalHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { on_ready(socket); });
        });
        QVERIFY(m_server.listen(QHostAddress::LocalHost, 0));
    }

    void route(const QByteArray &path, const Response &response) { m_routes[path] = response; }
    void route_body(const QByteArray &path, const QByteArray &body)
    {
        m_routes[path] = Response{200, "OK", {}, body, false};
    }
    void route_redirect(const QByteArray &path, const QString &location)
    {
        m_routes[path] = Response{302, "Found", {{"Location", location.toUtf8()}}, {}, false};
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    const QList<Request> &requests() const { return m_requests; }
    int requests_for(const QByteArray &path) const
    {
        int n = 0;
        for (const Request &r : m_requests)
            n += r.path == path ? 1 : 0;
        return n;
    }

    // Body bytes sent so far by trickled responses, and whether the client hung up on one before
    // its end.
    qint64 trickled_bytes() const { return m_trickled; }
    bool trickle_abandoned() const { return m_trickle_abandoned; }

    void release_held()
    {
        const auto held = m_held;
        m_held.clear();
        for (const auto &[socket, response] : held)
            if (socket)
                send(socket, response);
    }

private:
    void on_ready(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.clear();
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        m_requests.append(request);
        const auto it = m_routes.constFind(request.path);
        const Response response =
            it == m_routes.cend() ? Response{404, "Not Found", {}, "no such file", false} : *it;
        if (response.hold)
            m_held.append({QPointer<QTcpSocket>(socket), response});
        else if (response.trickle_ms > 0)
            trickle(socket, response);
        else
            send(socket, response);
    }

    void trickle(QTcpSocket *socket, const Response &r)
    {
        socket->write("HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\nContent-Length: " +
                      QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n\r\n");
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, sent, r, timer] {
            timer->stop();
            if (*sent < r.body.size())
                m_trickle_abandoned = true;
        });
        QObject::connect(timer, &QTimer::timeout, socket, [this, socket, sent, r, timer] {
            if (*sent >= r.body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(r.body.mid(*sent, 1));
            ++*sent;
            ++m_trickled;
        });
        timer->start(r.trickle_ms);
    }

    static void send(QTcpSocket *socket, const Response &r)
    {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\n";
        head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\nConnection: close\r\n";
        for (const auto &[name, value] : r.headers)
            head += name + ": " + value + "\r\n";
        socket->write(head + "\r\n" + r.body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QMap<QByteArray, Response> m_routes;
    QList<Request> m_requests;
    QMap<QTcpSocket *, QByteArray> m_buffers;
    QList<QPair<QPointer<QTcpSocket>, Response>> m_held;
    qint64 m_trickled = 0;
    bool m_trickle_abandoned = false;
};

inline QByteArray base64url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// An Ed25519 key pair of the test and the manifests it signs.
class ManifestSigner
{
public:
    ManifestSigner()
        : m_pk(crypto_sign_PUBLICKEYBYTES, 0)
        , m_sk(crypto_sign_SECRETKEYBYTES, 0)
    {
        if (sodium_init() < 0)
            qFatal("libsodium did not initialise");
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(m_pk.data()),
                            reinterpret_cast<unsigned char *>(m_sk.data()));
    }

    QString public_key() const { return QString::fromLatin1(base64url(m_pk)); }

    QByteArray sign(const QByteArray &message) const
    {
        QByteArray sig(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.constData()),
                             quint64(message.size()),
                             reinterpret_cast<const unsigned char *>(m_sk.constData()));
        return sig;
    }

    // The signature over prefix, application id, line feed and the payload text.
    QByteArray sign_payload(const QByteArray &payload_text, const QString &app_id = config::UPDATE_APP_ID,
                            const QString &domain = config::UPDATE_SIGNATURE_DOMAIN) const
    {
        return sign(domain.toUtf8() + app_id.toUtf8() + '\n' + payload_text);
    }

    // A complete manifest for payload, signed as the maker's tool signs it.
    QByteArray manifest(const QJsonObject &payload, const QString &app_id = config::UPDATE_APP_ID,
                        const QString &domain = config::UPDATE_SIGNATURE_DOMAIN) const
    {
        const QByteArray text = base64url(QJsonDocument(payload).toJson(QJsonDocument::Compact));
        return manifest_from_token(text + '.' + base64url(sign_payload(text, app_id, domain)));
    }

    static QByteArray manifest_from_token(const QByteArray &token)
    {
        return QJsonDocument(QJsonObject{{QStringLiteral("token"), QString::fromLatin1(token)}})
            .toJson(QJsonDocument::Compact);
    }

private:
    QByteArray m_pk, m_sk;
};

} // namespace orvane::test
