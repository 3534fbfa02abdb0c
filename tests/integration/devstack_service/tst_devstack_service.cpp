// The dev stack's service API, geocoder and admin endpoint, driven over HTTPS against a real
// vantra-devstack process with the test profile (see devstack/README.md for its data).
#include "devstack_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <csignal>

using vantra::testing::DevstackFixture;

namespace {

// Account whose token most tests use; the tests expect it to have the home area K:09162, to manage
// both groups and to hold a push subscription after a state reset.
const QString kDemo = QStringLiteral("demo@vantra.test");
// Second account: the tests expect it to have no home area, to belong to one group only and to
// manage none, so it serves for the 403 and empty-list cases.
const QString kMember = QStringLiteral("member@vantra.test");

// Linear search by canonicalName; on no match it returns an empty object, so chained .value()
// calls yield undefined values and the following QCOMPARE fails instead of crashing.
QJsonObject findArea(const QJsonArray &areas, const QString &cn)
{
    for (const QJsonValue &v : areas) {
        if (v.toObject().value(QStringLiteral("canonicalName")).toString() == cn)
            return v.toObject();
    }
    return {};
}

// Looks only at the direct entries of the "factors" array, not deeper, which is why grandchildren
// are reached by nesting two calls; an absent child gives an empty object.
QJsonObject childFactor(const QJsonObject &factor, const QString &cn)
{
    for (const QJsonValue &v : factor.value(QStringLiteral("factors")).toArray()) {
        if (v.toObject().value(QStringLiteral("canonicalName")).toString() == cn)
            return v.toObject();
    }
    return {};
}

// Keeps the order the service sent, so comparisons against a QStringList also check child order;
// an entry without canonicalName contributes an empty string.
QStringList childNames(const QJsonObject &factor)
{
    QStringList names;
    for (const QJsonValue &v : factor.value(QStringLiteral("factors")).toArray())
        names << v.toObject().value(QStringLiteral("canonicalName")).toString();
    return names;
}

// Parses ISO 8601 with milliseconds; a missing, non-string or malformed value gives an invalid
// QDateTime, which the tests catch with isValid() or with failing comparisons.
QDateTime timestamp(const QJsonValue &v)
{
    return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
}

// Maps a status value to a traffic-light colour with inclusive lower bounds, null meaning grey:
// with yellow 0.4 and red 0.7, 0.7 gives red, 0.4 gives yellow and 0.39 gives green.
QString colourOf(const QJsonValue &value, double yellow, double red)
{
    if (value.isNull())
        return QStringLiteral("grey");
    const double v = value.toDouble();
    return v >= red   ? QStringLiteral("red")
        : v >= yellow ? QStringLiteral("yellow")
                      : QStringLiteral("green");
}

// Builds a complete settings document that the PUT handler accepts; the rejection rows derive from
// it by changing one part at a time, so every other part must stay valid.
QJsonObject validSettings(const QString &home)
{
    // One channel choice with two boolean flags; the mail_text row replaces a flag with the string
    // "true" to check the type is enforced.
    const auto choice = [](bool mail, bool push) {
        return QJsonObject { { "mail", mail }, { "push", push } };
    };
    // Each block carries six colour transitions; the missing_transition row removes one of them to
    // check that all are required.
    const auto block = [&](const QJsonValue &area) {
        return QJsonObject { { "area", area }, { "greenToYellow", choice(true, false) },
            { "yellowToRed", choice(true, true) }, { "greenToRed", choice(false, true) },
            { "redToYellow", choice(false, false) }, { "yellowToGreen", choice(true, true) },
            { "redToGreen", choice(false, true) } };
    };
    // An empty home string serialises as "" rather than null, so callers wanting a null home
    // overwrite the key afterwards, as account_settings_persist does.
    return QJsonObject { { "home", home },
        { "notificationSubscriptions",
            QJsonObject { { "system", QJsonObject { { "systemMessages", choice(false, true) } } },
                { "homeArea", block(QJsonValue()) },
                { "areas",
                    QJsonArray {
                        block(QStringLiteral("L:DE")), block(QStringLiteral("F:altstadt-lehel")) } } } } };
}

// Serialises a settings object without whitespace into the bytes sent as a request body.
QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Sends one raw HTTP/1.1 request over TLS, so that paths reach the server exactly as written.
QByteArray rawRequest(
    const DevstackFixture &devstack, const QByteArray &requestLine, const QByteArray &extra = {})
{
    // Stack socket, so the connection is closed when the function returns on any path.
    QSslSocket socket;
    // Uses the fixture's configuration so the dev stack's CA is trusted; without it the handshake
    // fails as info_over_tls shows.
    socket.setSslConfiguration(devstack.sslConfiguration());
    const QUrl base(devstack.baseUrl());
    socket.connectToHostEncrypted(base.host(), quint16(base.port()));
    // No handshake within ten seconds yields an empty answer, which statusOf turns into 0, so the
    // caller's status check fails.
    if (!socket.waitForEncrypted(10000))
        return {};
    // Connection: close lets the server end the connection after its answer, so the read loop
    // below stops early instead of running to the timeout; extra must end each of its headers with
    // CRLF, because the final CRLF here ends the header block.
    socket.write(requestLine + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extra + "\r\n");
    QByteArray answer;
    QElapsedTimer timer;
    timer.start();
    // Collects bytes until the server closes the connection or ten seconds pass, whichever comes
    // first.
    while (timer.elapsed() < 10000 && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(200);
        answer += socket.readAll();
    }
    // Picks up bytes still buffered when the state left ConnectedState between two iterations.
    answer += socket.readAll();
    return answer;
}

// Reads the three digits after "HTTP/1.1 ": in "HTTP/1.1 400 Bad Request" characters 9 to 11 are
// "400"; an empty or short answer gives 0.
int statusOf(const QByteArray &rawAnswer)
{
    return rawAnswer.mid(9, 3).toInt();
}

} // namespace

// QTest runs the private slots in declaration order against one shared dev stack process, so clock
// jumps, restarts and state changes carry over; tests that depend on a baseline call resetState(),
// clearFaults() or setClock() first or afterwards.
class TestDevstackService : public QObject {
    Q_OBJECT

private:
    // Started once in initTestCase, restarted by the persistence tests and stopped by
    // clean_shutdown, which comes last.
    DevstackFixture m_devstack;
    // Obtained once in initTestCase and reused by later tests; tests that need a token at a
    // changed clock sign in again.
    QByteArray m_demoToken;
    QByteArray m_memberToken;

    // Returns an empty array when the reply lacks an "areas" member, for example on a 401, so
    // callers then see failed lookups rather than a crash.
    QJsonArray areas(const QByteArray &token, const QString &locale = QStringLiteral("en-US"))
    {
        const auto r = m_devstack.api("GET", QStringLiteral("/areas"), token, locale);
        return r.object().value(QStringLiteral("areas")).toArray();
    }

private slots:
    // Runs once before all test functions; a failing QVERIFY2 here aborts the whole run, with the
    // fixture's last error as the message.
    void initTestCase()
    {
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        m_demoToken = m_devstack.signIn(kDemo);
        QVERIFY2(!m_demoToken.isEmpty(), qPrintable(m_devstack.lastError()));
        m_memberToken = m_devstack.signIn(kMember);
        QVERIFY2(!m_memberToken.isEmpty(), qPrintable(m_devstack.lastError()));
    }

    // Compares the exact bytes, so key order, absence of whitespace and every value of the info
    // document must match, not only its parsed content.
    void info_over_tls()
    {
        const auto r = m_devstack.api("GET", QStringLiteral("/info"));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body,
            QByteArrayLiteral(
                R"({"cognitoUserPoolId":"eu-central-1_VantraDev",)"
                R"("cognitoUserPoolClientId":"5vantradevclientid0000000","apiVersion":"1.1.0"})"));
        QVERIFY(r.header("Content-Type").startsWith("application/json"));

        // Without the dev stack's CA the certificate is rejected.
        QNetworkAccessManager manager;
        // A fresh manager without the fixture's SSL configuration, so only the system trust store
        // is used.
        QNetworkReply *reply
            = manager.get(QNetworkRequest(QUrl(m_devstack.apiUrl() + QStringLiteral("/info"))));
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Safety timeout: if it fires before the reply finishes, the reply has no error yet and
        // the comparison below fails instead of hanging.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(reply->error(), QNetworkReply::SslHandshakeFailedError);
        // The manager gives up the reply only when it is destroyed, so the reply is deleted
        // explicitly before the manager leaves scope.
        delete reply;
    }

    // Builds one Authorization value per row; every row except the last three must be refused with
    // 401 on each protected endpoint.
    void auth_checks_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<int>("status");
        const QByteArray token = m_demoToken;
        // Splits the signed token into header, payload and signature; the rows below assume the
        // three-part form.
        const QList<QByteArray> parts = token.split('.');
        // Decodes the payload and swaps the email claim to the other account, then reattaches the
        // original signature, so the claims no longer match what was signed.
        QJsonObject payload
            = QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding))
                  .object();
        payload.insert(QStringLiteral("email"), QStringLiteral("member@vantra.test"));
        const QByteArray tampered = parts[0] + '.'
            + QJsonDocument(payload)
                  .toJson(QJsonDocument::Compact)
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
            + '.' + parts[2];
        // Keeps the original claims but declares no algorithm and sends an empty signature after
        // the trailing dot.
        const QByteArray unsignedToken
            = QByteArray(R"({"alg":"none","typ":"JWT"})")
                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
            + '.' + parts[1] + '.';
        // The access token from the same sign-in must be refused, so only ID tokens are accepted
        // as bearer credentials.
        const auto tokens = m_devstack.signInTokens(kDemo);
        QVERIFY(tokens);
        // Expiry is judged by the dev stack's clock, not the host's, so the expired claim is five
        // seconds before the fixture's now().
        const qint64 now = m_devstack.now().toSecsSinceEpoch();

        QTest::newRow("no_header") << QByteArray() << 401;
        QTest::newRow("basic") << QByteArray("Basic ZGVtbzp4") << 401;
        QTest::newRow("empty_bearer") << QByteArray("Bearer ") << 401;
        QTest::newRow("garbage") << QByteArray("Bearer abc.def.ghi") << 401;
        QTest::newRow("tampered_claims") << "Bearer " + tampered << 401;
        QTest::newRow("unsigned") << "Bearer " + unsignedToken << 401;
        QTest::newRow("access_token") << "Bearer " + tokens->accessToken << 401;
        // Each of these minted tokens overrides a single claim, so a 401 is attributable to that
        // claim alone; valid_minted shows the unmodified minted token passes.
        QTest::newRow("wrong_audience")
            << "Bearer " + m_devstack.mintIdToken(kDemo, { { "aud", "another-client" } }) << 401;
        QTest::newRow("wrong_issuer") << "Bearer "
                + m_devstack.mintIdToken(
                    kDemo, { { "iss", "https://127.0.0.1:1/idp/eu-central-1_VantraDev" } })
                                      << 401;
        QTest::newRow("not_id_token")
            << "Bearer " + m_devstack.mintIdToken(kDemo, { { "token_use", "access" } }) << 401;
        QTest::newRow("expired") << "Bearer " + m_devstack.mintIdToken(kDemo, { { "exp", double(now - 5) } })
                                 << 401;
        QTest::newRow("valid") << "Bearer " + token << 200;
        QTest::newRow("valid_minted") << "Bearer " + m_devstack.mintIdToken(kDemo) << 200;
        // The scheme name is matched case-insensitively, while the token itself must be intact.
        QTest::newRow("scheme_case") << "bearer " + token << 200;
    }

    // Sends each header to four protected endpoints, adding the locale query by hand because
    // request() takes a full URL.
    void auth_checks()
    {
        QFETCH(QByteArray, authorization);
        QFETCH(int, status);
        QList<QPair<QByteArray, QByteArray>> headers;
        // The no_header row sends no Authorization header at all rather than an empty one.
        if (!authorization.isEmpty())
            headers.append({ "Authorization", authorization });
        for (const QString &path : { QStringLiteral("/areas"), QStringLiteral("/factors/K:09162.root"),
                 QStringLiteral("/users/demo@vantra.test"),
                 QStringLiteral("/groups/Krisenstab Nord/users") }) {
            const auto r = m_devstack.request(
                "GET", m_devstack.apiUrl() + path + QStringLiteral("?locale=en-US"), {}, headers);
            QVERIFY2(r.status == status, qPrintable(path + QStringLiteral(": ") + QString::number(r.status)));
            // Every refusal must carry a JSON body with a message member.
            if (status == 401)
                QVERIFY(r.object().contains(QStringLiteral("message")));
        }
    }

    // Bounds the token lifetime through clock jumps: still valid 3500 seconds after sign-in,
    // refused after 3500 + 101 = 3601 seconds, so it lies between those two values; the clock
    // stays advanced for later tests.
    void token_expiry_follows_clock()
    {
        const QByteArray token = m_devstack.signIn(kDemo);
        QCOMPARE(m_devstack.api("GET", QStringLiteral("/areas"), token).status, 200);
        QVERIFY(m_devstack.advanceClock(3500));
        QCOMPARE(m_devstack.api("GET", QStringLiteral("/areas"), token).status, 200);
        QVERIFY(m_devstack.advanceClock(101));
        QCOMPARE(m_devstack.api("GET", QStringLiteral("/areas"), token).status, 401);
        // A new sign-in works at the new time.
        QCOMPARE(m_devstack.api("GET", QStringLiteral("/areas"), m_devstack.signIn(kDemo)).status, 200);
    }

    // Clients build the password claim's time from the pool's Date header: every answer, errors and
    // injected faults included, tells the dev stack's clock, and a sign-in works after a jump.
    void date_header_follows_clock()
    {
        // A two-hour jump separates the dev stack's clock from the host clock, so a Date header
        // taken from host time would fail the comparison below.
        QVERIFY(m_devstack.advanceClock(2 * 3600));
        const QDateTime now = m_devstack.now();
        // Parses the HTTP date format with the C locale so day and month names are read in English
        // whatever the system locale is; GMT is a literal in the pattern, hence the explicit UTC.
        const auto dateOf = [](const DevstackFixture::Reply &r) {
            QDateTime t = QLocale::c().toDateTime(
                QString::fromLatin1(r.header("Date")), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
            t.setTimeSpec(Qt::UTC);
            return t;
        };
        // Posts an empty JSON body to the identity endpoint with the given target; GetUser without
        // a token and the unknown "Nothing" target produce error answers, which must still carry
        // the Date header.
        const auto idp = [&](const QByteArray &target) {
            return m_devstack.request("POST", m_devstack.idpEndpoint(), "{}",
                { { "Content-Type", "application/x-amz-json-1.1" },
                    { "X-Amz-Target", "AWSCognitoIdentityProviderService." + target } });
        };
        // Four answers from three listeners: two identity errors, an unauthenticated API call
        // answered with 401, and the admin clock.
        QList<DevstackFixture::Reply> replies { idp("GetUser"), idp("Nothing"),
            m_devstack.api("GET", QStringLiteral("/areas")),
            m_devstack.admin("GET", QStringLiteral("clock")) };
        // A single-use 500 on the identity path; the fifth answer must be that injected fault, and
        // it too must carry the shifted date.
        QVERIFY(m_devstack.injectFault(QJsonObject { { "path", "/idp/" }, { "status", 500 }, { "times", 1 } })
            > 0);
        replies << idp("GetUser");
        QCOMPARE(replies.last().status, 500);
        for (const auto &r : replies) {
            const QDateTime date = dateOf(r);
            QVERIFY2(date.isValid(), r.header("Date").constData());
            // Allows two seconds between each Date header and the time read before the requests
            // were sent.
            QVERIFY2(qAbs(date.secsTo(now)) <= 2,
                qPrintable(date.toString(Qt::ISODate) + " vs " + now.toString(Qt::ISODate)));
        }
        // The single-use fault has been consumed above, so this sign-in reaches the pool and must
        // succeed at the shifted time.
        QVERIFY(m_devstack.signInTokens(kDemo));
        QVERIFY(m_devstack.clearFaults());
    }

    // The program renews its tokens by its own clock: a fast situation clock must not expire them,
    // while explicit jumps still do.
    void tokens_outlive_a_fast_clock()
    {
        // A separate process whose clock runs 3600 times faster, so 1.5 seconds of waiting move it
        // by about 5400 seconds.
        DevstackFixture::Options options;
        options.clockSpeed = 3600; // an hour per second
        DevstackFixture fast(options);
        QVERIFY2(fast.start(), qPrintable(fast.lastError()));
        const QByteArray token = fast.signIn(kDemo);
        const QDateTime before = QDateTime::fromString(
            fast.admin("GET", QStringLiteral("clock")).object().value(QStringLiteral("now")).toString(),
            Qt::ISODateWithMs);
        // qWait keeps the event loop running while the fast clock advances.
        QTest::qWait(1500);
        const QDateTime after = QDateTime::fromString(
            fast.admin("GET", QStringLiteral("clock")).object().value(QStringLiteral("now")).toString(),
            Qt::ISODateWithMs);
        // The threshold of 3600 leaves margin below the expected 5400 seconds yet proves the
        // running clock has passed one token lifetime.
        QVERIFY2(before.secsTo(after) > 3600, qPrintable(before.toString() + " → " + after.toString()));
        // More than an hour of dev stack time has passed since sign-in by running, and the token
        // must still be accepted.
        QCOMPARE(fast.api("GET", QStringLiteral("/areas"), token).status, 200);
        // An explicit jump of 3700 seconds, longer than the 3600-second lifetime, must still
        // expire the token.
        QVERIFY(fast.advanceClock(3700));
        QCOMPARE(fast.api("GET", QStringLiteral("/areas"), token).status, 401);
    }

    // Checks the area list of the demo account: order, structure, fixed values of the test profile
    // and the error cases.
    void areas_document()
    {
        const auto r = m_devstack.api("GET", QStringLiteral("/areas"), m_demoToken);
        QCOMPARE(r.status, 200);
        const QJsonObject doc = r.object();
        QCOMPARE(doc.value(QStringLiteral("home")).toString(), QStringLiteral("K:09162"));
        const QJsonArray list = doc.value(QStringLiteral("areas")).toArray();
        QStringList order;
        for (const QJsonValue &v : list)
            order << v.toObject().value(QStringLiteral("canonicalName")).toString();
        // The order is exactly the service's; thirteen areas are expected for the demo account.
        QCOMPARE(order,
            QStringList({ "L:DE", "L:AT", "B:09", "RP:091", "K:09162", "K:09184", "K:09999", "G:09162000",
                "G:09184119", "G:09184130", "G:09184149", "F:altstadt-lehel", "F:atlantis" }));

        // Keys in the service's order.
        QVERIFY(r.body.contains(
            R"x({"canonicalName":"RP:091","location":{"displayName":"Upper Bavaria (government region)",)x"
            R"x("searchName":"RP:091"},"statusThresholdYellow":0.4,"statusThresholdRed":0.7,)x"
            R"x("children":["K:09162","K:09184"],"neighbors":[],"statusValue":)x"));

        // Hierarchy and adjacency are lists of canonical names, compared with their order.
        QCOMPARE(findArea(list, "L:DE").value("children").toArray(), QJsonArray({ "B:09" }));
        QCOMPARE(findArea(list, "L:DE").value("neighbors").toArray(), QJsonArray({ "L:AT" }));
        QCOMPARE(findArea(list, "K:09184").value("children").toArray(),
            QJsonArray({ "G:09184119", "G:09184130", "G:09184149" }));
        QCOMPARE(findArea(list, "G:09184119").value("neighbors").toArray(),
            QJsonArray({ "G:09162000", "G:09184130", "G:09184149" }));
        QCOMPARE(findArea(list, "F:atlantis").value("location").toObject().value("searchName").toString(),
            QStringLiteral("Atlantis"));

        // The unreadable record and the area that cannot be evaluated.
        QVERIFY(findArea(list, "K:09999").value("statusThresholdYellow").isString());
        // An area whose evaluation fails keeps a null value and explains it in statusInfo.
        const QJsonObject austria = findArea(list, "L:AT");
        QVERIFY(austria.value("statusValue").isNull());
        QCOMPARE(austria.value("statusInfo").toString(),
            QStringLiteral("error.allChildrenFactorsMissingOrInvalid"));

        // Fixed values of the test profile.
        const QJsonObject munich = findArea(list, "G:09162000");
        // QCOMPARE compares doubles with a fuzzy comparison, so 0.8 read from JSON matches.
        QCOMPARE(munich.value("statusValue").toDouble(), 0.8);
        QCOMPARE(munich.value("factor").toString(), QStringLiteral("G:09162000.root"));

        // Skips K:09999, whose record is unreadable, as the string threshold above shows.
        for (const QJsonValue &v : list) {
            const QJsonObject a = v.toObject();
            if (a.value("canonicalName") == QLatin1String("K:09999"))
                continue;
            const QJsonValue value = a.value("statusValue");
            // A value is either null or within the closed range 0 to 1.
            QVERIFY(value.isNull() || (value.toDouble() >= 0 && value.toDouble() <= 1));
            QVERIFY(timestamp(a.value("evaluationTimestamp")).isValid());
            // The trailing Z means timestamps are sent in UTC, not with a local offset.
            QVERIFY(a.value("evaluationTimestamp").toString().endsWith(QLatin1Char('Z')));
            // Each area's top factor is named after the area with a ".root" suffix, for example
            // K:09162.root.
            QCOMPARE(
                a.value("factor").toString(), a.value("canonicalName").toString() + QStringLiteral(".root"));
        }

        // Another user without a home area.
        QVERIFY(
            m_devstack.api("GET", QStringLiteral("/areas"), m_memberToken).object().value("home").isNull());
    }

    // The third row shows that an unsupported locale falls back to English; the German unit uses a
    // dot as thousands separator, the English one a comma.
    void locale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("county");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("weather");
        QTest::addColumn<QString>("unit");
        QTest::newRow("german") << "de-DE"
                                << "Deutschland"
                                << "München (Kreisfreie Stadt)"
                                << "Lageindex"
                                << "Wetter"
                                << "je 100.000 Einw.";
        QTest::newRow("english") << "en-US"
                                 << "Germany"
                                 << "München (urban district)"
                                 << "Situation index"
                                 << "Weather"
                                 << "per 100,000 inhabitants";
        QTest::newRow("other_is_english") << "fr-FR"
                                          << "Germany"
                                          << "München (urban district)"
                                          << "Situation index"
                                          << "Weather"
                                          << "per 100,000 inhabitants";
    }

    // Checks area names, factor names and signal units in one locale, each fetched with that
    // locale.
    void locale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, country);
        QFETCH(QString, county);
        QFETCH(QString, root);
        QFETCH(QString, weather);
        QFETCH(QString, unit);
        // The locale goes to the service, so every display name in the list is in that language.
        const QJsonArray list = areas(m_demoToken, locale);
        QCOMPARE(
            findArea(list, "L:DE").value("location").toObject().value("displayName").toString(), country);
        QCOMPARE(
            findArea(list, "K:09162").value("location").toObject().value("displayName").toString(), county);
        // Official municipality names are the same in both languages.
        QCOMPARE(findArea(list, "G:09184149").value("location").toObject().value("displayName").toString(),
            QStringLiteral("Unterschleißheim"));

        // Factor names are localised the same way as area names.
        const QJsonObject factor
            = m_devstack.api("GET", "/factors/G:09162000.root", m_demoToken, locale).object();
        QCOMPARE(factor.value("displayName").toString(), root);
        QCOMPARE(childFactor(factor, "G:09162000.weather").value("displayName").toString(), weather);

        // The signal list is a top-level JSON array, hence json().array() rather than object().
        const QJsonArray infections
            = m_devstack.api("GET", "/factors/G:09162000.health.infections/signals", m_demoToken, locale)
                  .json()
                  .array();
        QCOMPARE(infections.size(), 1);
        QCOMPARE(infections[0].toObject().value("signalData").toObject().value("unit").toString(), unit);
    }

    // Walks the factor tree of one municipality and the evaluation messages of several areas.
    void factors()
    {
        const auto r = m_devstack.api("GET", QStringLiteral("/factors/G:09162000.root"), m_demoToken);
        QCOMPARE(r.status, 200);
        const QJsonObject root = r.object();
        QCOMPARE(root.value("factorClass").toString(), QStringLiteral("factorGroup"));
        // The icon is a string, compared as it stands.
        QCOMPARE(root.value("icon").toString(), QStringLiteral("59505"));
        QCOMPARE(root.value("statusValue").toDouble(), 0.8);
        // The root's four groups, in the service's order.
        QCOMPARE(childNames(root),
            QStringList({ "G:09162000.weather", "G:09162000.water", "G:09162000.infrastructure",
                "G:09162000.health" }));
        const QJsonObject weather = childFactor(root, "G:09162000.weather");
        QCOMPARE(childNames(weather),
            QStringList(
                { "G:09162000.weather.heat", "G:09162000.weather.rain", "G:09162000.weather.storm" }));
        const QJsonObject heat = childFactor(weather, "G:09162000.weather.heat");
        QCOMPARE(heat.value("factorClass").toString(), QStringLiteral("measurement"));
        QCOMPARE(heat.value("icon").toString(), QStringLiteral("0xf076"));
        QCOMPARE(heat.value("statusValue").toDouble(), 0.85);
        // A measurement is a leaf: its factors array is present but empty.
        QCOMPARE(heat.value("factors").toArray().size(), 0);
        QCOMPARE(childFactor(weather, "G:09162000.weather.storm").value("factorClass").toString(),
            QStringLiteral("event"));
        // Group index: the mean of the highest child and the average, two decimals rounded half up.
        QCOMPARE(weather.value("statusValue").toDouble(), 0.82);

        // A subtree on its own.
        const QJsonObject water = m_devstack.api("GET", "/factors/G:09162000.water", m_demoToken).object();
        // A group requested by its own name returns its subtree without the levels above it.
        QCOMPARE(childNames(water), QStringList({ "G:09162000.water.gauges", "G:09162000.water.warnings" }));

        // The unreadable factor of the test profile.
        const QJsonObject k09162 = m_devstack.api("GET", "/factors/K:09162.root", m_demoToken).object();
        // Reaches a grandchild by nesting two lookups, since childFactor searches only one level.
        QCOMPARE(childFactor(childFactor(k09162, "K:09162.weather"), "K:09162.weather.forecast")
                     .value("factorClass")
                     .toString(),
            QStringLiteral("forecast"));

        // Evaluation messages.
        const QJsonObject k09184 = m_devstack.api("GET", "/factors/K:09184.root", m_demoToken).object();
        // A parent reports an invalid child even though it still has a status of its own.
        QCOMPARE(k09184.value("statusInfo").toString(), QStringLiteral("error.childFactorInvalid"));
        const QJsonObject health = childFactor(k09184, "K:09184.health");
        QVERIFY(health.value("statusValue").isNull());
        QCOMPARE(health.value("statusInfo").toString(),
            QStringLiteral("error.allChildrenFactorsMissingOrInvalid"));
        QCOMPARE(childFactor(health, "K:09184.health.infections").value("statusInfo").toString(),
            QStringLiteral("error.measurementIdMissing"));
        const QJsonObject other = childFactor(
            m_devstack.api("GET", "/factors/G:09184149.root", m_demoToken).object(), "G:09184149.other");
        // A group without children is reported as info rather than an error, and has a null icon.
        QCOMPARE(other.value("statusInfo").toString(), QStringLiteral("info.factorGroupWithoutChildFactors"));
        QVERIFY(other.value("icon").isNull());
        const QJsonObject ismaningWeather
            = m_devstack.api("GET", "/factors/G:09184130.weather", m_demoToken).object();
        // The group reports its missing child and lists only the two children that exist.
        QCOMPARE(ismaningWeather.value("statusInfo").toString(), QStringLiteral("error.childFactorMissing"));
        QCOMPARE(childNames(ismaningWeather),
            QStringList({ "G:09184130.weather.heat", "G:09184130.weather.storm" }));

        // Unknown areas, unknown factors, the child that its group reports missing, and signals of
        // an unknown area must all give 404 with a message.
        for (const QString &unknown :
            { QStringLiteral("/factors/nothing"), QStringLiteral("/factors/G:09162000.nothing"),
                QStringLiteral("/factors/G:09184130.weather.rain"),
                QStringLiteral("/factors/X:1.root/signals") }) {
            const auto missing = m_devstack.api("GET", unknown, m_demoToken);
            QVERIFY2(missing.status == 404, qPrintable(unknown));
            QVERIFY(missing.object().contains("message"));
        }
    }

    // Checks the three signal kinds (measurements, states, events) and the empty lists.
    void signal_lists()
    {
        // The start time is kept so the clock can be set back after the twelve-hour jumps below.
        const QDateTime now = m_devstack.now();
        // Local copy because the event loop signs in again after each jump.
        QByteArray token = m_demoToken;
        // Measurements: values always written as floating-point numbers.
        const auto heat = m_devstack.api("GET", "/factors/G:09162000.weather.heat/signals", m_demoToken);
        QCOMPARE(heat.status, 200);
        const QJsonArray stations = heat.json().array();
        QCOMPARE(stations.size(), 3);
        // Captures the raw text of each value up to the next comma, brace or bracket, because
        // parsed JSON would not tell 21 from 21.0; for "value":21.0,"unit" the capture is 21.0.
        static const QRegularExpression valueText(QStringLiteral(R"("value":([^,}\]]+),"unit")"));
        int values = 0;
        // Counts every match while checking it contains a decimal point; three matches are
        // expected for the three stations.
        for (auto it = valueText.globalMatch(QString::fromUtf8(heat.body)); it.hasNext(); ++values)
            QVERIFY(it.next().captured(1).contains(QLatin1Char('.')));
        QCOMPARE(values, 3);
        const QJsonObject first = stations[0].toObject();
        QCOMPARE(first.value("signalType").toString(), QStringLiteral("measurement"));
        QCOMPARE(first.value("signalData").toObject().value("unit").toString(), QStringLiteral("°C"));
        QCOMPARE(
            first.value("signalData").toObject().value("id").toString(), QStringLiteral("G09162000-TEMP-1"));
        // Each display entry needs a string key, a string type and a value member of any type.
        for (const QJsonValue &d : first.value("displayData").toArray()) {
            QVERIFY(d.toObject().value("key").isString());
            QVERIFY(d.toObject().value("type").isString());
            QVERIFY(d.toObject().contains("value"));
        }

        // States.
        const QJsonArray power
            = m_devstack.api("GET", "/factors/G:09162000.infrastructure.power/signals", m_demoToken)
                  .json()
                  .array();
        QCOMPARE(power.size(), 1);
        // The state is one of three fixed words, and a display text must accompany it.
        QVERIFY(QStringList({ "normal", "disturbed", "outage" })
                    .contains(power[0].toObject().value("signalData").toObject().value("state").toString()));
        QVERIFY(
            !power[0].toObject().value("signalData").toObject().value("displayState").toString().isEmpty());

        // Events: active now, with their own time span.
        QSet<QString> before;
        // Round 0 records the active events, jumps twelve hours and signs in again; round 1
        // requires a different set, so events must have started or ended in between.
        for (int round = 0; round < 2; ++round) {
            const QDateTime at = m_devstack.now();
            const auto events
                = m_devstack.api("GET", "/factors/G:09162000.infrastructure.traffic/signals", token);
            QCOMPARE(events.status, 200);
            QSet<QString> ids;
            for (const QJsonValue &v : events.json().array()) {
                const QJsonObject e = v.toObject();
                const QJsonObject data = e.value("signalData").toObject();
                // Each event is active at the dev stack time read just before the request: started
                // at or before it and ending after it.
                QVERIFY(timestamp(data.value("startTime")) <= at);
                QVERIFY(timestamp(data.value("endTime")) > at);
                // The retirement time of an event equals its end time.
                QCOMPARE(e.value("retirementTime"), data.value("endTime"));
                QVERIFY(data.value("impact").toInt() >= 1 && data.value("impact").toInt() <= 4);
                QVERIFY(data.value("categories").isArray());
                QVERIFY(data.value("locations").toArray().first().isString());
                ids.insert(e.value("signalId").toString());
            }
            QVERIFY(!ids.isEmpty());
            if (round == 1)
                QVERIFY2(ids != before, "events neither appeared nor retired in twelve hours");
            before = ids;
            QVERIFY(m_devstack.advanceClock(12 * 3600));
            // Twelve hours exceed the 3600-second token lifetime, so a token from before the jump
            // would be refused.
            token = m_devstack.signIn(kDemo);
        }
        // Restores the time of the test's start for the tests that follow.
        QVERIFY(m_devstack.setClock(now));

        // No signals for groups and for a leaf whose measurement is missing.
        QCOMPARE(
            m_devstack.api("GET", "/factors/G:09162000.root/signals", m_demoToken).body, QByteArray("[]"));
        // A leaf whose measurement is missing also returns an empty list, not 404.
        QCOMPARE(m_devstack.api("GET", "/factors/K:09184.health.infections/signals", m_demoToken).body,
            QByteArray("[]"));
    }

    // Starts three processes from the same instant; a and b are built before the seed changes, c
    // with seed 2.
    void situation_evolves()
    {
        DevstackFixture::Options options;
        // A fixed start time makes all three situations start from the same moment.
        options.clockStart = QDateTime(QDate(2031, 3, 1), QTime(8, 0), Qt::UTC);
        DevstackFixture a(options);
        DevstackFixture b(options);
        options.seed = 2;
        DevstackFixture c(options);
        QVERIFY2(
            a.start() && b.start() && c.start(), qPrintable(a.lastError() + b.lastError() + c.lastError()));
        // Snapshot of a's areas before the jump, the baseline for counting changes.
        const QJsonArray start = a.api("GET", "/areas", a.signIn(kDemo)).object().value("areas").toArray();
        const QDateTime t0 = a.now();
        // All three advance by one hour so their later answers are comparable.
        QVERIFY(a.advanceClock(3600) && b.advanceClock(3600) && c.advanceClock(3600));
        const QDateTime t1 = a.now();
        // Tokens of before have expired by now.
        const QByteArray ta = a.signIn(kDemo);
        const QByteArray tb = b.signIn(kDemo);
        const QByteArray tc = c.signIn(kDemo);
        const auto later = a.api("GET", "/areas", ta);
        const QJsonArray list = later.object().value("areas").toArray();

        // The same seed gives the same situation; another seed another one.
        QCOMPARE(b.api("GET", "/areas", tb).body, later.body);
        // A different seed must produce a different situation after the same hour.
        QVERIFY(c.api("GET", "/areas", tc).body != later.body);

        int changed = 0;
        for (const QJsonValue &v : list) {
            const QJsonObject area = v.toObject();
            const QString cn = area.value("canonicalName").toString();
            if (cn == QLatin1String("K:09999"))
                continue;
            const QJsonObject before = findArea(start, cn);
            QVERIFY(timestamp(area.value("evaluationTimestamp")) <= t1);
            // Evaluations are recent: each timestamp lies within the 61 seconds up to t1.
            QVERIFY(timestamp(area.value("evaluationTimestamp")) > t1.addSecs(-61));
            // A changed value must carry a change timestamp within the hour, t0 exclusive and t1
            // inclusive, and a previous value different from the current one.
            if (area.value("statusValue") != before.value("statusValue")) {
                ++changed;
                const QDateTime changedAt = timestamp(area.value("statusLastValueChangeTimestamp"));
                QVERIFY2(changedAt > t0 && changedAt <= t1, qPrintable(cn));
                QVERIFY(area.value("statusLastValue") != area.value("statusValue"));
            }
            if (!area.value("statusLastColorChangeTimestamp").isNull()) {
                // The colour before the change differs from the colour now, and the change happened
                // with a change of value.
                QVERIFY(area.value("statusLastColor").toString()
                    != colourOf(area.value("statusValue"), 0.4, 0.7));
                // A colour change cannot be later than the last value change.
                QVERIFY(timestamp(area.value("statusLastColorChangeTimestamp"))
                    <= timestamp(area.value("statusLastValueChangeTimestamp")));
            }
        }
        // At least one area must have changed value within the hour, or the situation is not
        // evolving.
        QVERIFY2(changed > 0, "no area changed within an hour");
    }

    // Each row names a profile, the demo account's expected home and a lower bound on the number
    // of areas.
    void profiles_from_table_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("home");
        QTest::addColumn<int>("minimum");
        QTest::newRow("demo") << "demo"
                              << "K:09162" << 500;
        QTest::newRow("stress") << "stress"
                                << "G:09162000" << 10997;
    }

    // Runs a separate process with the given profile and checks sizes, uniqueness and that
    // references stay inside the returned list.
    void profiles_from_table()
    {
        QFETCH(QString, profile);
        QFETCH(QString, home);
        QFETCH(int, minimum);
        DevstackFixture::Options options;
        options.profile = profile;
        DevstackFixture devstack(options);
        QVERIFY2(devstack.start(), qPrintable(devstack.lastError()));
        // German locale, so the country's display name is checked in German below.
        const auto r = devstack.api("GET", "/areas", devstack.signIn(kDemo), "de-DE");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.object().value("home").toString(), home);
        const QJsonArray list = r.object().value("areas").toArray();
        QVERIFY(list.size() >= minimum);
        QHash<QString, int> kinds;
        QSet<QString> names;
        for (const QJsonValue &v : list)
            names.insert(v.toObject().value("canonicalName").toString());
        // Canonical names are unique: the set keeps as many entries as the list has.
        QCOMPARE(names.size(), list.size());
        for (const QJsonValue &v : list) {
            const QJsonObject a = v.toObject();
            // Counts areas by the prefix before the first colon: "RP:091" counts as RP,
            // "G:09162000" as G.
            ++kinds[a.value("canonicalName").toString().section(QLatin1Char(':'), 0, 0)];
            // Hierarchy and adjacency only name areas the user can see.
            for (const char *key : { "children", "neighbors" }) {
                // Every child and neighbour must itself be in the returned list.
                for (const QJsonValue &n : a.value(QLatin1String(key)).toArray())
                    QVERIFY2(names.contains(n.toString()),
                        qPrintable(a.value("canonicalName").toString() + " " + n.toString()));
            }
        }
        // The stress profile consists of municipalities only; the return skips the checks that
        // apply to the demo profile.
        if (profile == QLatin1String("stress")) {
            QCOMPARE(list.size(), 10997);
            QCOMPARE(kinds.value("G"), 10997);
            QCOMPARE(findArea(list, "G:09162000").value("neighbors").toArray().size(), 22);
            return;
        }
        // Exact counts for country, state, region and county, minimums for the other kinds.
        QCOMPARE(kinds.value("L"), 10);
        QCOMPARE(kinds.value("B"), 16);
        QCOMPARE(kinds.value("RP"), 19);
        QCOMPARE(kinds.value("K"), 401);
        QVERIFY(kinds.value("VG") >= 7);
        QVERIFY(kinds.value("G") >= 43);
        QCOMPARE(findArea(list, "L:DE").value("children").toArray().size(), 16);
        QCOMPARE(findArea(list, "L:DE").value("location").toObject().value("displayName").toString(),
            QStringLiteral("Deutschland"));
        QCOMPARE(findArea(list, "K:09162").value("neighbors").toArray(),
            QJsonArray({ "K:09174", "K:09179", "K:09184" }));
        QVERIFY(findArea(list, "K:09184").value("children").toArray().contains(QJsonValue("G:09184119")));
        QCOMPARE(findArea(list, "F:allgaeu").value("location").toObject().value("searchName").toString(),
            QStringLiteral("Allgäu"));
        // Every free-text area of the demo is known to the geocoder.
        for (const QJsonValue &v : list) {
            // Uses each area's location object; areas without one give an empty searchName and are
            // queried too.
            const QJsonObject location = v.toObject().value("location").toObject();
            const QString search = location.value("searchName").toString();
            // A search name containing a colon, such as "RP:091", is a canonical name and is
            // skipped; only free text goes to the geocoder.
            if (search.contains(QLatin1Char(':')))
                continue;
            // The search text is percent-encoded, so names with umlauts and spaces reach the
            // geocoder intact.
            const auto place = devstack.request("GET",
                devstack.geocoderUrl() + "/search.php?q=" + QUrl::toPercentEncoding(search)
                    + "&polygon_geojson=1&format=json&polygon_threshold=0.0002");
            // Each free-text name must match exactly one place.
            QVERIFY2(place.json().array().size() == 1, qPrintable(search));
        }
    }

    // resetState first, so Munich starts from the profile's 0.8 whatever earlier tests did.
    void admin_sets_value()
    {
        QVERIFY(m_devstack.resetState());
        const QDateTime now = m_devstack.now();
        // Setting 0.1 must record the earlier 0.8 as the last value, with the colour it had, red,
        // as the last colour.
        QVERIFY(m_devstack.setSituationValue("G:09162000", 0.1));
        QJsonObject munich = findArea(areas(m_demoToken), "G:09162000");
        QCOMPARE(munich.value("statusValue").toDouble(), 0.1);
        QCOMPARE(munich.value("statusLastValue").toDouble(), 0.8);
        QCOMPARE(munich.value("statusLastColor").toString(), QStringLiteral("red"));
        // Both change timestamps must equal the dev stack time read just before the change.
        QCOMPARE(timestamp(munich.value("statusLastColorChangeTimestamp")), now);
        QCOMPARE(timestamp(munich.value("statusLastValueChangeTimestamp")), now);

        // A leaf without value makes its group report the invalid child.
        QVERIFY(m_devstack.setSituationValue("G:09162000.weather.heat", std::nullopt));
        const QJsonObject weather
            = m_devstack.api("GET", "/factors/G:09162000.weather", m_demoToken).object();
        QCOMPARE(weather.value("statusInfo").toString(), QStringLiteral("error.childFactorInvalid"));
        QVERIFY(childFactor(weather, "G:09162000.weather.heat").value("statusValue").isNull());

        // Refused: a group that has children, a value above 1, and an unknown area; each must
        // return false.
        QVERIFY(!m_devstack.setSituationValue("G:09162000.weather", 0.5));
        QVERIFY(!m_devstack.setSituationValue("G:09162000", 1.5));
        QVERIFY(!m_devstack.setSituationValue("G:00000000", 0.5));
        // Reset restores the profile's values, undoing the changes above.
        QVERIFY(m_devstack.resetState());
        QCOMPARE(findArea(areas(m_demoToken), "G:09162000").value("statusValue").toDouble(), 0.8);
    }

    // Writes settings, reads them back by several names, survives a restart, and checks that a
    // reset restores the defaults.
    void account_settings_persist()
    {
        const auto initial = m_devstack.api("GET", "/users/demo@vantra.test", m_demoToken);
        QCOMPARE(initial.status, 200);
        QCOMPARE(initial.object().value("home").toString(), QStringLiteral("K:09162"));
        QVERIFY(initial.object()
                    .value("notificationSubscriptions")
                    .toObject()
                    .value("homeArea")
                    .toObject()
                    .value("area")
                    .isNull());

        // New settings with a different home, later seen in the areas document too.
        const QJsonObject wanted = validSettings(QStringLiteral("G:09184119"));
        const auto put
            = m_devstack.api("PUT", "/users/demo@vantra.test", m_demoToken, "de-DE", compact(wanted));
        QCOMPARE(put.status, 200);
        // The PUT answer is the stored document, identical to what was sent.
        QCOMPARE(put.object(), wanted);
        // The address is matched case-insensitively: upper case in the path reaches the same
        // account.
        QCOMPARE(m_devstack.api("GET", "/users/DEMO@vantra.test", m_demoToken).object(), wanted);
        // The pool's internal name (opaque by default) addresses the same account; another user's does not.
        const auto claims = [](const QByteArray &token) {
            // Decodes the token's middle part into a JSON object of claims.
            return QJsonDocument::fromJson(
                QByteArray::fromBase64(token.split('.').value(1), QByteArray::Base64UrlEncoding))
                .object();
        };
        // The pool's internal name carries no @, so it is not an email address.
        const QString internal = claims(m_demoToken).value("cognito:username").toString();
        QVERIFY(!internal.contains('@'));
        QCOMPARE(m_devstack.api("GET", "/users/" + internal, m_demoToken).object(), wanted);
        const QString memberInternal
            = claims(m_devstack.signIn(kMember)).value("cognito:username").toString();
        // Another user's internal name is refused with 400, unlike another user's address, which
        // gives 403.
        QCOMPARE(m_devstack.api("GET", "/users/" + memberInternal, m_demoToken).status, 400);
        QCOMPARE(m_devstack.api("GET", "/areas", m_demoToken).object().value("home").toString(),
            QStringLiteral("G:09184119"));

        // The process restarts on the same ports; the pool keeps its key, so the token stays valid.
        QVERIFY2(m_devstack.restart(), qPrintable(m_devstack.lastError()));
        // After the restart the stored settings are read back unchanged with the old token.
        QCOMPARE(m_devstack.api("GET", "/users/demo@vantra.test", m_demoToken).object(), wanted);
        QCOMPARE(m_devstack.api("GET", "/areas", m_demoToken).object().value("home").toString(),
            QStringLiteral("G:09184119"));

        // Other users are not affected; a home of null is kept as null.
        QJsonObject noHome = validSettings(QString());
        // Replaces the empty string from validSettings with a JSON null.
        noHome.insert("home", QJsonValue());
        // The other account writes its own settings with a null home.
        QCOMPARE(m_devstack.api("PUT", "/users/member@vantra.test", m_memberToken, "en-US", compact(noHome))
                     .status,
            200);
        QVERIFY(m_devstack.api("GET", "/users/member@vantra.test", m_memberToken)
                    .object()
                    .value("home")
                    .isNull());
        QCOMPARE(m_devstack.api("GET", "/users/demo@vantra.test", m_demoToken).object(), wanted);

        // Reset discards the stored settings and restores the profile's home.
        QVERIFY(m_devstack.resetState());
        QCOMPARE(
            m_devstack.api("GET", "/users/demo@vantra.test", m_demoToken).object().value("home").toString(),
            QStringLiteral("K:09162"));
    }

    // Each row changes one thing in an otherwise valid PUT and gives the path, the body and the
    // expected status.
    void account_settings_rejected_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        const QJsonObject valid = validSettings(QStringLiteral("L:DE"));
        QJsonObject homeNumber = valid;
        homeNumber.insert("home", 5);
        QJsonObject mailText = valid;
        QJsonObject subs = mailText.value("notificationSubscriptions").toObject();
        // The mail flag becomes the string "true", which must be refused as not boolean.
        subs.insert("system",
            QJsonObject { { "systemMessages", QJsonObject { { "mail", "true" }, { "push", true } } } });
        mailText.insert("notificationSubscriptions", subs);
        QJsonObject noHomeArea = valid;
        subs = noHomeArea.value("notificationSubscriptions").toObject();
        // Without the homeArea block the document is incomplete.
        subs.remove("homeArea");
        noHomeArea.insert("notificationSubscriptions", subs);
        QJsonObject missingTransition = valid;
        subs = missingTransition.value("notificationSubscriptions").toObject();
        QJsonObject home = subs.value("homeArea").toObject();
        // Removes one of the six transitions from the home-area block.
        home.remove("redToGreen");
        subs.insert("homeArea", home);
        missingTransition.insert("notificationSubscriptions", subs);
        QJsonObject oversized = valid;
        // 1100 × 1024 = 1,126,400 padding characters exceed the 1,048,576-byte limit that
        // bad_requests also probes, hence 413 rather than 400.
        oversized.insert("padding", QString(1100 * 1024, QLatin1Char('x')));

        const QString own = QStringLiteral("/users/demo@vantra.test");
        QTest::newRow("not_json") << own << QByteArray("{nope") << 400;
        QTest::newRow("array") << own << QByteArray("[]") << 400;
        QTest::newRow("home_number") << own << compact(homeNumber) << 400;
        QTest::newRow("mail_text") << own << compact(mailText) << 400;
        QTest::newRow("no_home_area") << own << compact(noHomeArea) << 400;
        QTest::newRow("missing_transition") << own << compact(missingTransition) << 400;
        QTest::newRow("oversized") << own << compact(oversized) << 413;
        // A valid document for another account is refused with 403.
        QTest::newRow("other_user") << QStringLiteral("/users/member@vantra.test") << compact(valid) << 403;
        // An encoded path separator in the account name must be refused with 400.
        QTest::newRow("traversal") << QStringLiteral("/users/..%2F..%2Fescape@vantra.test") << compact(valid)
                                   << 400;
        // A name without @ is not an address and is refused with 400.
        QTest::newRow("not_an_address") << QStringLiteral("/users/demo") << compact(valid) << 400;
    }

    // After each refused PUT the stored settings must be unchanged and no file with "escape" in
    // its name may exist.
    void account_settings_rejected()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const QJsonObject before = m_devstack.api("GET", "/users/demo@vantra.test", m_demoToken).object();
        const auto r = m_devstack.api("PUT", path, m_demoToken, "en-US", body);
        QCOMPARE(r.status, status);
        // Every refusal carries a message string.
        QVERIFY(r.object().value("message").isString());
        QCOMPARE(m_devstack.api("GET", "/users/demo@vantra.test", m_demoToken).object(), before);
        // Nothing was written outside the accounts folder.
        QDirIterator it(m_devstack.stateDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Paths relative to the state folder, searched for a file named after the traversal
            // row.
            const QString file = QDir(m_devstack.stateDir()).relativeFilePath(it.next());
            QVERIFY2(!file.contains(QLatin1String("escape")), qPrintable(file));
        }
        // For the other-user row, reading that account is forbidden as well.
        if (status == 403)
            QCOMPARE(m_devstack.api("GET", path, m_demoToken).status, 403);
    }

    // After reset the demo account has one subscription: the first DELETE removes it and the
    // second finds none; the other account has none; GET is not allowed on this path.
    void push_subscriptions()
    {
        QVERIFY(m_devstack.resetState());
        QCOMPARE(m_devstack.api("DELETE", "/notifications/push/subscriptions", m_demoToken).status, 200);
        QCOMPARE(m_devstack.api("DELETE", "/notifications/push/subscriptions", m_demoToken).status, 404);
        QCOMPARE(m_devstack.api("DELETE", "/notifications/push/subscriptions", m_memberToken).status, 404);
        QCOMPARE(m_devstack.api("GET", "/notifications/push/subscriptions", m_demoToken).status, 405);
    }

    // The manage filter lists only groups the caller manages; without it a member sees the groups
    // it belongs to; an unknown filter gives 400.
    void groups()
    {
        QVERIFY(m_devstack.resetState());
        const QString filter = QStringLiteral("filter=permission:organization.groups.manage");
        QCOMPARE(m_devstack.api("GET", "/groups", m_demoToken, "de-DE", {}, filter).json().array(),
            QJsonArray({ QJsonObject { { "canonicalName", "Krisenstab Nord" } },
                QJsonObject { { "canonicalName", "Lagezentrum Süd" } } }));
        QCOMPARE(m_devstack.api("GET", "/groups", m_memberToken, "de-DE", {}, filter).body, QByteArray("[]"));
        QCOMPARE(m_devstack.api("GET", "/groups", m_memberToken).json().array(),
            QJsonArray({ QJsonObject { { "canonicalName", "Krisenstab Nord" } } }));
        QCOMPARE(m_devstack.api("GET", "/groups", m_demoToken, "en-US", {}, "filter=something").status, 400);

        const auto members = m_devstack.api("GET", "/groups/Krisenstab Nord/users", m_demoToken);
        QCOMPARE(members.status, 200);
        // Five members, with the other account second in the list.
        QCOMPARE(members.json().array().size(), 5);
        QCOMPARE(members.json().array().at(1), QJsonValue(QJsonObject { { "email", "member@vantra.test" } }));
        QCOMPARE(
            m_devstack.api("GET", "/groups/Lagezentrum Süd/users", m_demoToken).json().array().size(), 3);

        // Only the manager may see or change members; unknown groups look the same.
        QCOMPARE(m_devstack.api("GET", "/groups/Krisenstab Nord/users", m_memberToken).status, 403);
        QCOMPARE(
            m_devstack.api("PUT", "/groups/Krisenstab Nord/users/x@vantra.test", m_memberToken).status, 403);
        QCOMPARE(
            m_devstack.api("DELETE", "/groups/Krisenstab Nord/users/demo@vantra.test", m_memberToken).status,
            403);
        // An unknown group answers like a forbidden one, so names cannot be probed.
        QCOMPARE(m_devstack.api("GET", "/groups/Nirgendwo/users", m_demoToken).status, 403);

        const QString path = QStringLiteral("/groups/Lagezentrum Süd/users/");
        QCOMPARE(m_devstack.api("PUT", path + "neu@vantra.test", m_demoToken).status, 200);
        // The same address in another case is accepted but adds nothing: 3 members plus one new
        // address gives 4, and the new entry is stored in lower case as the last one.
        QCOMPARE(m_devstack.api("PUT", path + "Neu@vantra.test", m_demoToken).status, 200);
        // A value without @ is refused before any member is added.
        QCOMPARE(m_devstack.api("PUT", path + "not-an-address", m_demoToken).status, 400);
        QJsonArray list = m_devstack.api("GET", "/groups/Lagezentrum Süd/users", m_demoToken).json().array();
        QCOMPARE(list.size(), 4);
        QCOMPARE(list.last(), QJsonValue(QJsonObject { { "email", "neu@vantra.test" } }));
        QCOMPARE(m_devstack.api("DELETE", path + "neu@vantra.test", m_demoToken).status, 200);
        // A second removal of the same address finds nothing and gives 404.
        QCOMPARE(m_devstack.api("DELETE", path + "neu@vantra.test", m_demoToken).status, 404);
        QCOMPARE(
            m_devstack.api("GET", "/groups/Lagezentrum Süd/users", m_demoToken).json().array().size(), 3);
    }

    // Adds one member and removes the other account, then restarts; the changes must survive, and
    // the removed account still cannot list members.
    void group_changes_persist()
    {
        QVERIFY(m_devstack.resetState());
        QCOMPARE(
            m_devstack.api("PUT", "/groups/Krisenstab Nord/users/neu@vantra.test", m_demoToken).status, 200);
        QCOMPARE(
            m_devstack.api("DELETE", "/groups/Krisenstab Nord/users/member@vantra.test", m_demoToken).status,
            200);
        QVERIFY2(m_devstack.restart(), qPrintable(m_devstack.lastError()));
        const QJsonArray list
            = m_devstack.api("GET", "/groups/Krisenstab Nord/users", m_demoToken).json().array();
        QVERIFY(list.contains(QJsonObject { { "email", "neu@vantra.test" } }));
        QVERIFY(!list.contains(QJsonObject { { "email", "member@vantra.test" } }));
        QCOMPARE(m_devstack.api("GET", "/groups/Krisenstab Nord/users", m_memberToken).status, 403);
    }

    // Checks the geocoder's answer format, URL decoding and error answers.
    void geocoder()
    {
        const QString base = m_devstack.geocoderUrl()
            + QStringLiteral("/search.php?q=%1&polygon_geojson=1&format=json&polygon_threshold=0.0002");
        const auto known = m_devstack.request("GET", base.arg(QStringLiteral("altstadt-lehel")));
        QCOMPARE(known.status, 200);
        const QJsonArray places = known.json().array();
        QCOMPARE(places.size(), 1);
        const QJsonObject place = places[0].toObject();
        QVERIFY(place.value("lat").isString());
        QVERIFY(place.value("lon").isString());
        // Coordinates are sent as strings; parsed, the latitude must be 48.1374.
        QCOMPARE(place.value("lat").toString().toDouble(), 48.1374);
        QCOMPARE(place.value("addresstype").toString(), QStringLiteral("city_district"));
        QVERIFY(place.value("place_rank").isDouble());
        const QJsonObject geojson = place.value("geojson").toObject();
        QCOMPARE(geojson.value("type").toString(), QStringLiteral("Polygon"));
        const QJsonArray ring = geojson.value("coordinates").toArray().first().toArray();
        QVERIFY(ring.size() >= 4);
        // A closed polygon ring repeats its first point as its last, so at least four points.
        QCOMPARE(ring.first(), ring.last());

        const auto administrative
            = m_devstack.request("GET", base.arg(QStringLiteral("Metropolregion München")));
        QCOMPARE(administrative.json().array().first().toObject().value("addresstype").toString(),
            QStringLiteral("administrative"));

        // A plus for the space and a percent-encoded umlaut must be decoded to the same name.
        const auto plus = m_devstack.request("GET", base.arg(QStringLiteral("Metropolregion+M%C3%BCnchen")));
        QCOMPARE(plus.json().array().size(), 1);

        const auto unknown = m_devstack.request("GET", base.arg(QStringLiteral("Atlantis")));
        QCOMPARE(unknown.status, 200);
        // An unknown name is not an error: 200 with an empty array.
        QCOMPARE(unknown.body, QByteArray("[]"));
        // A missing q parameter and a format other than json are refused with 400.
        QCOMPARE(m_devstack.request("GET", m_devstack.geocoderUrl() + "/search.php?format=json").status, 400);
        QCOMPARE(m_devstack.request("GET", m_devstack.geocoderUrl() + "/search.php?q=Allg%C3%A4u&format=xml")
                     .status,
            400);
    }

    // Each row gives a fault rule, the API path to call (or "idp" for the identity endpoint) and
    // the kind of effect expected.
    void fault_injection_data()
    {
        QTest::addColumn<QJsonObject>("rule");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expect");
        // Rules match the server-side path including the /clientv1 prefix, while rows name paths
        // relative to apiUrl(); the counters test shows the server counts apiUrl() paths with that
        // prefix.
        const QJsonObject areas { { "path", "/clientv1/areas" } };
        // Merges the extra keys into a copy of the base rule; a key present in both takes the
        // extra value.
        const auto with = [&](QJsonObject base, const QJsonObject &more) {
            for (auto it = more.begin(); it != more.end(); ++it)
                base.insert(it.key(), it.value());
            return base;
        };
        QTest::newRow("status_once") << with(areas, { { "status", 503 }, { "times", 1 } }) << "/areas"
                                     << "status";
        QTest::newRow("status_body") << with(areas, { { "status", 409 }, { "body", "{\"x\":1}" } })
                                     << "/areas"
                                     << "body";
        QTest::newRow("drop") << with(areas, { { "action", "drop" } }) << "/areas"
                              << "drop";
        QTest::newRow("malformed") << with(areas, { { "action", "malformed" } }) << "/areas"
                                   << "malformed";
        QTest::newRow("truncate") << with(areas, { { "action", "truncate" } }) << "/areas"
                                  << "truncate";
        QTest::newRow("latin1") << with(areas, { { "action", "latin1" } }) << "/areas"
                                << "latin1";
        QTest::newRow("latency") << with(areas, { { "latencyMs", 700 } }) << "/areas"
                                 << "latency";
        // The rule applies to PUT only, so the GET must pass through unchanged.
        QTest::newRow("other_method") << with(areas, { { "method", "PUT" }, { "status", 500 } }) << "/areas"
                                      << "untouched";
        // Prefix matching applies the rule to any path under the factors route.
        QTest::newRow("prefix") << QJsonObject { { "path", "/clientv1/factors/" }, { "match", "prefix" },
            { "status", 502 } } << "/factors/K:09162.root"
                                << "status";
        // "idp" is no API path: call() sends a GetUser request to the identity endpoint instead.
        QTest::newRow("identity_pool")
            << QJsonObject { { "path", "/idp/" }, { "status", 500 }, { "times", 1 } } << "idp"
            << "status";
    }

    // Takes an unfaulted reply first as a baseline, injects the rule, calls once, checks the
    // effect, and then checks that clearing restores normal answers.
    void fault_injection()
    {
        QFETCH(QJsonObject, rule);
        QFETCH(QString, path);
        QFETCH(QString, expect);
        QVERIFY(m_devstack.clearFaults());
        // German locale so the body holds non-ASCII names, which the latin1 row needs to tell the
        // encodings apart.
        const auto normal = m_devstack.api("GET", path, m_demoToken, "de-DE");
        const auto call = [&] {
            if (path == QLatin1String("idp")) {
                return m_devstack.request("POST", m_devstack.idpEndpoint(), "{}",
                    { { "Content-Type", "application/x-amz-json-1.1" },
                        { "X-Amz-Target", "AWSCognitoIdentityProviderService.GetUser" } });
            }
            return m_devstack.api("GET", path, m_demoToken, "de-DE");
        };
        // injectFault must return a positive number for an accepted rule.
        QVERIFY(m_devstack.injectFault(rule) > 0);
        const auto r = call();
        if (expect == QLatin1String("status")) {
            QCOMPARE(r.status, rule.value("status").toInt());
            QCOMPARE(r.object().value("message").toString(), QStringLiteral("Injected fault"));
        } else if (expect == QLatin1String("body")) {
            QCOMPARE(r.status, 409);
            QCOMPARE(r.body, QByteArray("{\"x\":1}"));
        } else if (expect == QLatin1String("drop")) {
            // A dropped connection has no HTTP status and a network error.
            QCOMPARE(r.status, 0);
            QVERIFY(r.error != QNetworkReply::NoError);
        } else if (expect == QLatin1String("malformed")) {
            QCOMPARE(r.status, 200);
            QJsonParseError error;
            QJsonDocument::fromJson(r.body, &error);
            QVERIFY(error.error != QJsonParseError::NoError);
        } else if (expect == QLatin1String("truncate")) {
            // Truncation shows either as a network error or as a shorter body than the baseline.
            QVERIFY(r.error != QNetworkReply::NoError || r.body.size() < normal.body.size());
        } else if (expect == QLatin1String("latin1")) {
            QCOMPARE(r.status, 200);
            QVERIFY(r.header("Content-Type").contains("iso-8859-1"));
            // The body must not decode as UTF-8, yet read as Latin-1 it must equal the baseline
            // text; an ü is one byte in Latin-1 but two in UTF-8.
            QStringDecoder utf8(QStringDecoder::Utf8);
            [[maybe_unused]] const QString text = utf8(r.body);
            QVERIFY(utf8.hasError());
            QCOMPARE(QString::fromLatin1(r.body), QString::fromUtf8(normal.body));
        } else if (expect == QLatin1String("latency")) {
            QCOMPARE(r.status, 200);
            // 690 rather than 700 leaves ten milliseconds for timer granularity.
            QVERIFY2(r.elapsedMs >= 690, qPrintable(QString::number(r.elapsedMs)));
            QCOMPARE(r.body, normal.body);
        } else if (expect == QLatin1String("untouched")) {
            QCOMPARE(r.status, 200);
            QCOMPARE(r.body, normal.body);
        }
        // Faults limited in number stop by themselves; the others until cleared.
        if (rule.value("times").toInt() == 1) {
            const auto next = call();
            QVERIFY(next.status != rule.value("status").toInt());
        }
        // After clearing, the path answers normally; for the identity row the info endpoint stands
        // in as a check that the server responds.
        QVERIFY(m_devstack.clearFaults());
        QCOMPARE(m_devstack
                     .api("GET", path == QLatin1String("idp") ? QStringLiteral("/info") : path, m_demoToken,
                         "de-DE")
                     .status,
            200);
    }

    // One slow request must not hold up others: the info call is sent while a 1500 ms delay holds
    // the areas request.
    void latency_does_not_block()
    {
        QVERIFY(m_devstack.clearFaults());
        QVERIFY(m_devstack.injectFault({ { "path", "/clientv1/areas" }, { "latencyMs", 1500 } }) > 0);
        QNetworkAccessManager manager;
        QNetworkRequest request(QUrl(m_devstack.apiUrl() + QStringLiteral("/areas?locale=en-US")));
        request.setSslConfiguration(m_devstack.sslConfiguration());
        request.setRawHeader("Authorization", "Bearer " + m_demoToken);
        QElapsedTimer timer;
        timer.start();
        QNetworkReply *slow = manager.get(request);
        const auto fast = m_devstack.api("GET", "/info");
        QCOMPARE(fast.status, 200);
        // The fast call must finish well before the 1500 ms delay ends.
        QVERIFY2(fast.elapsedMs < 1000, qPrintable(QString::number(fast.elapsedMs)));
        // Proof that the two requests overlapped.
        QVERIFY(!slow->isFinished());
        QEventLoop loop;
        connect(slow, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // Enters the loop only if the reply has not already finished, avoiding a ten-second wait
        // for a signal already emitted.
        if (!slow->isFinished())
            loop.exec();
        QCOMPARE(slow->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // 1490 rather than 1500 leaves ten milliseconds for timer granularity.
        QVERIFY(timer.elapsed() >= 1490);
        delete slow;
        QVERIFY(m_devstack.clearFaults());
    }

    // Requests without a token still count; the 401 for areas is counted like a success.
    void counters()
    {
        QVERIFY(m_devstack.resetCounters());
        QNetworkAccessManager manager;
        const auto get = [&](const QString &path) {
            QNetworkRequest request(QUrl(m_devstack.apiUrl() + path));
            request.setSslConfiguration(m_devstack.sslConfiguration());
            QNetworkReply *reply = manager.get(request);
            QEventLoop loop;
            connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            QTimer::singleShot(10000, &loop, &QEventLoop::quit);
            if (!reply->isFinished())
                loop.exec();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            delete reply;
            return status;
        };
        QCOMPARE(get("/info?locale=en-US"), 200);
        QCOMPARE(get("/info?locale=de-DE"), 200);
        QCOMPARE(get("/areas?locale=en-US"), 401);
        QJsonObject c = m_devstack.counters();
        // Counters are kept per server path without the query, so both locales count under one
        // key.
        QCOMPARE(c.value("requests").toObject().value("/clientv1/info").toInt(), 2);
        QCOMPARE(c.value("requests").toObject().value("/clientv1/areas").toInt(), 1);
        QCOMPARE(c.value("requestsByMethod").toObject().value("GET /clientv1/info").toInt(), 2);
        QCOMPARE(c.value("total").toInt(), 3);
        // The manager reuses one TLS connection for all three requests; clearing its connection
        // cache forces a second handshake.
        QCOMPARE(c.value("tlsConnections").toInt(), 1);
        manager.clearConnectionCache();
        QCOMPARE(get("/info?locale=en-US"), 200);
        c = m_devstack.counters();
        QCOMPARE(c.value("tlsConnections").toInt(), 2);
        QCOMPARE(c.value("requests").toObject().value("/clientv1/info").toInt(), 3);
        QVERIFY(m_devstack.resetCounters());
        // resetCounters sets every counter back, total included.
        QCOMPARE(m_devstack.counters().value("total").toInt(), 0);
    }

    // Admin routes exist only on the admin listener, which is plain HTTP on loopback; the API
    // listener answers them with 404.
    void admin_not_on_api()
    {
        const auto r = m_devstack.request("GET", m_devstack.baseUrl() + QStringLiteral("/_admin/counters"));
        QCOMPARE(r.status, 404);
        QCOMPARE(
            m_devstack.request("POST", m_devstack.baseUrl() + QStringLiteral("/_admin/reset")).status, 404);
        QVERIFY(m_devstack.adminUrl().startsWith(QLatin1String("http://127.0.0.1:")));
        // The identity pool's admin calls are reachable below /_admin/idp/ only.
        QCOMPARE(m_devstack.admin("GET", QStringLiteral("idp/users")).status, 200);
        // The identity admin route reached through the API listener is 404 as well.
        QCOMPARE(m_devstack.request("GET", m_devstack.baseUrl() + QStringLiteral("/_admin/idp/users")).status,
            404);

        // The admin listener is bound to loopback only.
        const quint16 port = quint16(QUrl(m_devstack.adminUrl()).port());
        // Tries the admin port on every non-loopback IPv4 address of the host; each attempt must
        // fail within two seconds, and a host with only loopback addresses checks nothing.
        for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
            if (address.isLoopback() || address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            QTcpSocket socket;
            socket.connectToHost(address, port);
            QVERIFY2(!socket.waitForConnected(2000), qPrintable(address.toString()));
        }
    }

    // Unknown paths, wrong methods, dot segments and oversized bodies.
    void bad_requests()
    {
        const auto unknown = m_devstack.api("GET", "/nothing", m_demoToken);
        QCOMPARE(unknown.status, 404);
        QVERIFY(unknown.object().value("message").isString());
        // Unknown paths outside the API prefix give 404 too.
        QCOMPARE(m_devstack.request("GET", m_devstack.baseUrl() + "/nothing").status, 404);
        QCOMPARE(m_devstack.api("POST", "/areas", m_demoToken, "en-US", "{}").status, 405);
        QCOMPARE(m_devstack.api("DELETE", "/info").status, 405);

        // Paths exactly as sent: dot segments are refused before any handler sees them.
        const QByteArray auth = "Authorization: Bearer " + m_demoToken + "\r\n";
        // rawRequest sends the path as written, so the dot segments reach the server without
        // client-side normalisation; auth ends with CRLF as rawRequest requires.
        QByteArray answer = rawRequest(m_devstack, "GET /clientv1/users/../../escape HTTP/1.1", auth);
        QCOMPARE(statusOf(answer), 400);
        QVERIFY(answer.contains("\"message\""));
        // Percent-encoded dots are refused like literal ones.
        answer = rawRequest(m_devstack, "GET /clientv1/factors/%2E%2E/signals HTTP/1.1", auth);
        QCOMPARE(statusOf(answer), 400);
        // An encoded NUL byte in the account name is refused as well.
        answer = rawRequest(m_devstack, "GET /clientv1/users/demo@vantra.test%00.json HTTP/1.1", auth);
        QCOMPARE(statusOf(answer), 400);

        // Oversized bodies.
        const QByteArray big(1024 * 1024 + 1, 'x');
        // One byte over one mebibyte gives 413, and the next line checks the server still serves
        // requests.
        QCOMPARE(m_devstack.api("PUT", "/users/demo@vantra.test", m_demoToken, "en-US", big).status, 413);
        QCOMPARE(m_devstack.api("GET", "/areas", m_demoToken).status, 200);
    }

    // The stand-in cannot be exhausted: an announced oversized body is refused
    // before it is read, and a connection that never completes its headers is closed.
    void early_rejects()
    {
        // Two raw connections: one announcing a huge body, one that never finishes its headers.
        const QUrl base(m_devstack.baseUrl());
        QSslSocket oversized;
        oversized.setSslConfiguration(m_devstack.sslConfiguration());
        oversized.connectToHostEncrypted(base.host(), quint16(base.port()));
        QVERIFY(oversized.waitForEncrypted(10000));
        // Content-Length announces 200 × 1024 × 1024 = 209,715,200 bytes while only five are sent;
        // the 413 must arrive without the rest.
        oversized.write("PUT /clientv1/users/demo@vantra.test HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                        "Authorization: Bearer "
            + m_demoToken + "\r\nContent-Length: 209715200\r\n\r\n{\"a\":");
        QByteArray answer;
        QElapsedTimer timer;
        timer.start();
        // Reads until the header block of the answer is complete or twenty seconds pass.
        while (!answer.contains("\r\n\r\n") && timer.elapsed() < 20000) {
            oversized.waitForReadyRead(200);
            answer += oversized.readAll();
        }
        QCOMPARE(statusOf(answer), 413);

        QSslSocket silent;
        silent.setSslConfiguration(m_devstack.sslConfiguration());
        silent.connectToHostEncrypted(base.host(), quint16(base.port()));
        QVERIFY(silent.waitForEncrypted(10000));
        // No blank line after the headers, so the request never completes.
        silent.write("GET /clientv1/info HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        timer.restart();
        // Waits up to thirty seconds for the server to close the connection.
        while (silent.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 30000)
            silent.waitForReadyRead(200);
        QCOMPARE(silent.state(), QAbstractSocket::UnconnectedState);
        // The server closes without sending any answer.
        QVERIFY(silent.readAll().isEmpty());

        // Neither connection impaired normal service.
        QCOMPARE(m_devstack.api("GET", "/areas", m_demoToken).status, 200);
    }

    // Runs last in declaration order; afterwards the fixture is left stopped.
    void clean_shutdown()
    {
        // SIGTERM
        QCOMPARE(m_devstack.stop(), 0);
        QVERIFY(m_devstack.output().contains(QLatin1String("vantra-devstack: stopped")));
        // SIGINT
        QVERIFY2(m_devstack.start(), qPrintable(m_devstack.lastError()));
        // Sends SIGINT directly to the process id, then polls until it has exited.
        QCOMPARE(::kill(pid_t(m_devstack.pid()), SIGINT), 0);
        QElapsedTimer timer;
        timer.start();
        // qWait keeps events flowing so the fixture can notice the process exit.
        while (m_devstack.isRunning() && timer.elapsed() < 10000)
            QTest::qWait(50);
        QVERIFY(!m_devstack.isRunning());
        // stop() after the exit reports exit code 0, and the output must show the same stop
        // message as for SIGTERM.
        QCOMPARE(m_devstack.stop(), 0);
        QVERIFY(m_devstack.output().contains(QLatin1String("vantra-devstack: stopped")));
    }
};

// A main without GUI that runs every private slot in declaration order, which the shared fixture's
// state relies on.
QTEST_GUILESS_MAIN(TestDevstackService)
#include "tst_devstack_service.moc"
