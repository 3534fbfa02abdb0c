/*
 * Emulates an identity provider's user pool for a development stack. handle() takes one JSON
 * request, named by its target header, and dispatches it to a handler for sign-in, MFA, password,
 * attribute, device or token work; handleAdmin() lets tests read the outbox and request log, force
 * limits and change accounts. Sign-in is a chain: initiateAuth stores an SRP challenge under a
 * random SECRET_BLOCK, respondToAuthChallenge consumes it, and afterPrimaryAuth either issues
 * signed tokens through signInResult or opens a session, keyed by a random token, for a further
 * challenge. All handlers share the maps of users, pending SRP challenges, sessions, hashed
 * refresh records, devices and revoked origins. Construction runs load(), which seeds fixture
 * accounts through resetState and then replaces them from the state file when it matches; handle()
 * writes that file back after most requests, and passwords, codes and tokens that pass through can
 * be appended to a secrets log.
 */
#include "identity_pool.h"

#include "idp_crypto.h"
#include "srp.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <QUuid>
#include <algorithm>

namespace devstack {

namespace {

// Message texts reused by several handlers, so the same failure reads the same wherever it is
// raised. kIncorrect in particular answers a lost or expired challenge, a wrong proof, a hidden
// unknown user and a session that belongs to someone else alike.
const QString kIncorrect = QStringLiteral("Incorrect username or password.");
const QString kDisabled = QStringLiteral("User is disabled.");
const QString kUserNotExist = QStringLiteral("User does not exist.");
const QString kNotConfirmed = QStringLiteral("User is not confirmed.");
const QString kResetRequired = QStringLiteral("Password reset required for the user");
const QString kCodeMismatch = QStringLiteral("Invalid verification code provided, please try again.");
const QString kCodeExpired = QStringLiteral("Invalid code provided, please request a code again.");
const QString kMfaMismatch = QStringLiteral("Invalid code or auth state for the user.");
const QString kSessionExpired = QStringLiteral("Invalid session for the user, session is expired.");
const QString kClientCombination = QStringLiteral("Username/client id combination not found.");
// Checked in sensitive mode, so the password never appears in the message. Under the anchoring
// that Checks::pattern adds, it needs at least two characters, and the first and last must not be
// whitespace.
const QString kPasswordPattern = QStringLiteral("^[\\S]+.*[\\S]+$");

// Raised by checkLock and countFailure, and only while the lockout setting is on.
const QString kAttemptsExceeded = QStringLiteral("Password attempts exceeded");
const QString kInvalidRefresh = QStringLiteral("Invalid Refresh Token");
const QString kDeviceMissing = QStringLiteral("Device does not exist.");

// Error type names. handle() sends them as __type in the body and, with a trailing colon, in the
// x-amzn-ErrorType header.
const QString kNotAuthorized = QStringLiteral("NotAuthorizedException");
const QString kInvalidParameter = QStringLiteral("InvalidParameterException");

// Lifetimes in seconds. A sign-up code lasts a day (86400 s) from the moment it is issued, and
// resendConfirmationCode replaces it with a fresh one.
constexpr qint64 kSignUpCodeLifetime = 24 * 3600;
// A reset code lasts an hour. sendResetCode overwrites any earlier one, so only the newest reset
// code works.
constexpr qint64 kForgotCodeLifetime = 3600;
// Attribute verification codes are stored under "verify:<attribute>" and last a day.
constexpr qint64 kVerifyCodeLifetime = 24 * 3600;
// How far a claim TIMESTAMP may lie from the pool clock, either way (300 s), before the claim is
// treated as a wrong password.
constexpr qint64 kClaimSkew = 5 * 60;
// Consecutive failures that cost nothing. From the next one on, countFailure locks the account.
constexpr int kFreeFailures = 4;

// One seeded account. A null phone means no phone attributes are set. status becomes the initial
// User::status, and enabled false gives an account whose SRP sign-in stops at kDisabled.
struct FixtureUser {
    const char *email;
    const char *password;
    const char *status;
    bool enabled;
    const char *phone;
    bool sms;
    bool totp;
    const char *description;
};

// Test data only: these accounts exist in the dev stack and nowhere else.
const FixtureUser kFixtures[] = {
    { "demo@vantra.test", "Demo#Vantra1", "CONFIRMED", true, nullptr, false, false, "no MFA" },
    { "sms@vantra.test", "Sms#Vantra1", "CONFIRMED", true, "+4915112345678", true, false, "SMS MFA" },
    { "totp@vantra.test", "Totp#Vantra1", "CONFIRMED", true, nullptr, false, true, "authenticator MFA" },
    { "unconfirmed@vantra.test", "Unconfirmed#Vantra1", "UNCONFIRMED", true, nullptr, false, false,
        "not confirmed" },
    { "newpass@vantra.test", "Newpass#Vantra1", "FORCE_CHANGE_PASSWORD", true, nullptr, false, false,
        "must set a new password" },
    { "reset@vantra.test", "Reset#Vantra1", "RESET_REQUIRED", true, nullptr, false, false,
        "must reset the password" },
    { "disabled@vantra.test", "Disabled#Vantra1", "CONFIRMED", false, nullptr, false, false, "disabled" },
    { "member@vantra.test", "Member#Vantra1", "CONFIRMED", true, nullptr, false, false,
        "no MFA, group member" },
};
// Base32 text shared by every fixture with totp set. loadFixtures decodes it and dereferences the
// result without a check, so it has to stay valid base32.
const char *const kFixtureTotpSecret = "VANTRADEVSTACKTOTPSECRETFIXTURE2";
// Shared by all generated stress accounts. fixturePassword also returns it for any stress-prefixed
// name in the test domain.
const char *const kStressPassword = "Stress#Vantra1";
// Names are padded to three digits, so the generated accounts run from stress001 to stress200.
constexpr int kStressUsers = 200;

// Joins the violations in the service's wording. One violation gives "1 validation error detected:
// A"; two give "2 validation errors detected: A; B".
QString validationMessage(const QStringList &violations)
{
    return QStringLiteral("%1 validation error%2 detected: %3")
        .arg(violations.size())
        .arg(violations.size() > 1 ? QStringLiteral("s") : QString())
        .arg(violations.join(QStringLiteral("; ")));
}

// Collects request validation failures the way the service words them.
class Checks {
public:
    // Holds only a reference to the request, so a Checks must not outlive the object it checks.
    // Violations pile up across calls, and message() reports them all at once.
    explicit Checks(const QJsonObject &request)
        : m_request(request)
    {
    }
    // Returns the text of a required string member, noting a violation when it is missing.
    QString required(const QString &member, const QString &field)
    {
        const QJsonValue value = m_request.value(member);
        // Only a JSON string passes: null, a number or an absent member all count as missing. The
        // null QString returned then lets callers tell "missing" from "empty", which is why they
        // test isNull before checking a pattern.
        if (!value.isString()) {
            m_violations << QStringLiteral(
                "Value null at '%1' failed to satisfy constraint: Member must not be null")
                                .arg(field);
            return {};
        }
        return value.toString();
    }
    void pattern(const QString &value, const QString &field, const QString &pattern, bool sensitive)
    {
        // Wraps the pattern in \A(?:…)\z, so the whole value has to match even when the pattern
        // has alternatives. "[0-9]{6}" accepts "123456" and rejects "1234567".
        const QRegularExpression re(QStringLiteral("\\A(?:") + pattern + QStringLiteral(")\\z"));
        if (re.match(value).hasMatch())
            return;
        const QString constraint
            = QStringLiteral("Member must satisfy regular expression pattern: %1").arg(pattern);
        // Sensitive values are left out of the text, so a password never reaches the reply or the
        // request log through a validation message.
        if (sensitive)
            m_violations
                << QStringLiteral("Value at '%1' failed to satisfy constraint: %2").arg(field, constraint);
        else
            m_violations << QStringLiteral("Value '%1' at '%2' failed to satisfy constraint: %3")
                                .arg(value, field, constraint);
    }
    void password(const QString &member, const QString &field)
    {
        // Does nothing when the member is missing, because required() has already reported that.
        // Calling both for one member yields exactly one violation per problem.
        if (m_request.value(member).isString())
            pattern(m_request.value(member).toString(), field, kPasswordPattern, true);
    }
    bool failed() const { return !m_violations.isEmpty(); }
    QString message() const { return validationMessage(m_violations); }

private:
    const QJsonObject &m_request;
    QStringList m_violations;
};

// Accepts a JSON bool or the text "true" in any case ("TRUE" gives true). Any other value,
// including numbers and absent members, reads as false.
bool jsonBool(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isString())
        return value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    return false;
}

QString maskPhone(const QString &phone)
{
    // Five or fewer characters are returned unmasked. Otherwise "+1234567890" (11 characters)
    // becomes "+", six stars and "7890"; the first character is replaced by '+' whatever it was.
    if (phone.size() <= 5)
        return phone;
    return QLatin1Char('+') + QString(phone.size() - 5, QLatin1Char('*')) + phone.right(4);
}

QString maskEmail(const QString &email)
{
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0 || at + 1 >= email.size())
        return QStringLiteral("***");
    return email.left(1) + QStringLiteral("***@") + email.mid(at + 1, 1) + QStringLiteral("***");
}

QString uuid()
{
    // A random UUID without braces. Request ids, event ids, jtis, sign-in origins and device keys
    // all come from here.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString userSub(const QString &userName)
{
    // A name-based (version 5) UUID, so the same e-mail maps to the same sub on every run and
    // under both naming modes. Opaque user names are this value, which keeps sub stable when the
    // usernames setting changes.
    static const QUuid ns = QUuid::fromString(QStringLiteral("6f0b7a52-2a1e-4f53-9a4e-7c3c1d0e5b21"));
    return QUuid::createUuidV5(ns, userName).toString(QUuid::WithoutBraces);
}

QString randomOpaque(int bytes)
{
    // Base64 of fresh random bytes: 96 bytes give 128 characters and 192 bytes give 256. Used for
    // SECRET_BLOCK values and session tokens.
    return QString::fromLatin1(crypto::randomBytes(bytes).toBase64());
}

std::shared_ptr<crypto::RsaKey> processKey()
{
    // Key generation takes a moment; pools without a state folder (tests) share one key per process.
    static std::shared_ptr<crypto::RsaKey> key = crypto::RsaKey::generate();
    return key;
}

IdpReply jsonReply(int status, const QJsonDocument &doc)
{
    IdpReply reply;
    reply.status = status;
    reply.body = doc.toJson(QJsonDocument::Compact);
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    return reply;
}

IdpReply adminError(int status, const QString &message)
{
    // Admin failures carry their text as {"error": message}.
    return jsonReply(status, QJsonDocument(QJsonObject { { "error", message } }));
}

} // namespace

QString IdentityPool::User::attribute(const QString &name) const
{
    // A linear scan of the ordered pairs. A missing attribute and one set to an empty string look
    // the same to every caller.
    for (const auto &pair : attributes)
        if (pair.first == name)
            return pair.second;
    return {};
}

void IdentityPool::User::setAttribute(const QString &name, const QString &value)
{
    // Replaces the value in place and keeps its position, or appends. GetUser lists attributes in
    // the order they were first set.
    for (auto &pair : attributes) {
        if (pair.first == name) {
            pair.second = value;
            return;
        }
    }
    attributes.append({ name, value });
}

IdentityPool::IdentityPool(Config config, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
{
    // The clock is defaulted before load() runs, because loading issues codes with expiry times
    // from now().
    if (!m_config.now)
        m_config.now = [] { return QDateTime::currentDateTimeUtc(); };
    // Everything after the first underscore of the pool id, e.g. "eu-west-1_Ab12" gives "Ab12". An
    // id without an underscore gives an empty name. It feeds every password verifier and claim
    // signature.
    m_poolName = m_config.poolId.section(QLatin1Char('_'), 1);
    if (m_config.issuer.isEmpty())
        m_config.issuer = QStringLiteral("https://127.0.0.1/idp/") + m_config.poolId;
    // Fresh for each pool instance. Fake salts for unknown names stay the same while the pool
    // lives and change after a restart.
    m_fakeSaltKey = crypto::randomBytes(32);
    // Runs last, since loadFixtures needs m_poolName for the verifiers and the issuer for nothing
    // yet but later tokens.
    load();
}

IdentityPool::~IdentityPool() = default;

const IdentityPool::Config &IdentityPool::config() const
{
    return m_config;
}
std::optional<QString> IdentityPool::parseSettings(const QStringList &assignments, QJsonObject *out)
{
    for (const QString &assignment : assignments) {
        // eq <= 0 rejects both a missing '=' and an empty name such as "=on". Values stay strings
        // ("lockout=on" gives {"lockout":"on"}), and a later assignment of the same name
        // overwrites an earlier one.
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return QStringLiteral("pool setting %1: expected NAME=VALUE").arg(assignment);
        out->insert(assignment.left(eq), assignment.mid(eq + 1));
    }
    return std::nullopt;
}

std::optional<QString> IdentityPool::checkSettings(const QStringList &assignments)
{
    // Validates against default settings without touching any pool, and returns the first parse or
    // merge error.
    QJsonObject values;
    if (auto e = parseSettings(assignments, &values))
        return e;
    Settings s;
    return mergeSettings(s, values);
}

std::optional<QString> IdentityPool::applySettings(const QJsonObject &values)
{
    // Merging into a copy means a rejected value leaves the live settings exactly as they were.
    Settings next = m_settings;
    if (auto e = mergeSettings(next, values))
        return e;
    // Only a change of naming mode rebuilds the accounts; every other setting takes effect with
    // the next request.
    const bool namesChanged = next.usernames != m_settings.usernames;
    m_settings = next;
    if (namesChanged)
        applyUserNames();
    return std::nullopt;
}

std::optional<QString> IdentityPool::mergeSettings(Settings &next, const QJsonObject &values)
{
    // Accepts a JSON bool or the lower-case texts "true", "on", "false" and "off". "ON" or "1" is
    // invalid.
    auto boolean = [](const QJsonValue &v, bool *out) {
        if (v.isBool()) {
            *out = v.toBool();
            return true;
        }
        static const QStringList yes { "true", "on" }, no { "false", "off" };
        if (yes.contains(v.toString()))
            *out = true;
        else if (no.contains(v.toString()))
            *out = false;
        else
            return false;
        return true;
    };
    // Stops at the first unknown or invalid name, and values written to next before that stay
    // there. Callers that need all-or-nothing pass a copy.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QString name = it.key();
        const QJsonValue v = it.value();
        bool valid = true;
        if (name == QLatin1String("tokenRevocation")) {
            valid = boolean(v, &next.tokenRevocation);
        } else if (name == QLatin1String("lockout")) {
            valid = boolean(v, &next.lockout);
        } else if (name == QLatin1String("preventUserExistenceErrors")) {
            valid = boolean(v, &next.preventUserExistenceErrors);
        } else if (name == QLatin1String("deviceTracking")) {
            // off never creates devices. always marks confirmed devices remembered. optIn leaves
            // them unremembered until UpdateDeviceStatus sets them.
            next.deviceTracking = v.toString();
            valid = QStringList { "off", "always", "optIn" }.contains(next.deviceTracking);
        } else if (name == QLatin1String("usernames")) {
            next.usernames = v.toString();
            // email keys accounts by address; opaque keys them by sub, with the address kept as an
            // alias for findUser.
            valid = next.usernames == QLatin1String("email") || next.usernames == QLatin1String("opaque");
        } else if (name == QLatin1String("requiredAttributes")) {
            // Three forms are accepted: a JSON array, a string holding a JSON array, or a comma
            // list. "email, name" gives ["email","name"]; an empty entry or a non-string item
            // makes the value invalid.
            QJsonArray list = v.isArray() ? v.toArray() : QJsonArray();
            if (v.isString()) {
                const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8());
                if (doc.isArray())
                    list = doc.array();
                else
                    for (const QString &part : v.toString().split(QLatin1Char(','), Qt::SkipEmptyParts))
                        list.append(part.trimmed());
            } else if (!v.isArray()) {
                valid = false;
            }
            // Cleared first, so the new list replaces the old one rather than adding to it.
            next.requiredAttributes.clear();
            for (const QJsonValue &a : list) {
                if (!a.isString() || a.toString().isEmpty())
                    valid = false;
                else
                    next.requiredAttributes << a.toString();
            }
        } else {
            // An unknown name aborts the whole merge.
            return QStringLiteral("unknown pool setting %1").arg(name);
        }
        if (!valid)
            return QStringLiteral("invalid value for pool setting %1").arg(name);
    }
    return std::nullopt;
}

QJsonObject IdentityPool::settings() const
{
    // Uses the same names that mergeSettings accepts, so this object can be posted back to the
    // settings endpoint unchanged.
    return { { "tokenRevocation", m_settings.tokenRevocation },
        { "deviceTracking", m_settings.deviceTracking }, { "lockout", m_settings.lockout },
        { "usernames", m_settings.usernames },
        { "requiredAttributes", QJsonArray::fromStringList(m_settings.requiredAttributes) },
        { "preventUserExistenceErrors", m_settings.preventUserExistenceErrors } };
}

void IdentityPool::applyUserNames()
{
    // Internal names feed the SRP verifiers: the accounts start over as fixtures under the new names.
    m_srp.clear();
    m_sessions.clear();
    m_refresh.clear();
    m_devices.clear();
    // Rebuilds m_users from scratch, so status, attribute and password changes are lost. The
    // outbox, request log and revoked origins are kept.
    loadFixtures();
}

void IdentityPool::setIssuer(const QString &issuer)
{
    // Affects tokens issued and checked from now on. An ID token issued under the old issuer then
    // fails verifyIdToken with "wrong issuer".
    m_config.issuer = issuer;
}
QDateTime IdentityPool::now() const
{
    // Every expiry and token time goes through the configured clock, so tests can move time
    // without waiting.
    return m_config.now();
}
qint64 IdentityPool::nowSeconds() const
{
    return m_config.now().toSecsSinceEpoch();
}

QString IdentityPool::fixturePassword(const QString &userName)
{
    // Static and keyed by e-mail only, not by opaque name. It reports the seeded password even
    // after the account has changed it; credentialLines uses fixturePasswordValid for that.
    const QString name = userName.trimmed().toLower();
    for (const auto &f : kFixtures)
        if (name == QLatin1String(f.email))
            return QString::fromLatin1(f.password);
    if (name.startsWith(QLatin1String("stress")) && name.endsWith(QLatin1String("@vantra.test")))
        return QString::fromLatin1(kStressPassword);
    return {};
}

QString IdentityPool::fixtureTotpSecret()
{
    // Returns the base32 text as stored, for display or for a client that computes codes itself.
    return QString::fromLatin1(kFixtureTotpSecret);
}

// ---------------------------------------------------------------- users and state

void IdentityPool::setPassword(User &user, const QString &password)
{
    // The verifier depends on salt, pool name and internal user name, so renaming the account or
    // the pool invalidates it. A fresh salt per call makes two settings of one password store
    // different verifiers.
    recordSecret("password", password);
    user.salt = srp::randomSalt();
    user.verifier = srp::computeVerifier(srp::computeX(user.salt, m_poolName, user.userName, password));
    // Cleared here and set again by addUser, so the flag stays true only while the seeded password
    // is in use.
    user.fixturePasswordValid = false;
}

void IdentityPool::addUser(User user, const QString &password)
{
    setPassword(user, password);
    user.fixturePasswordValid = true;
    // Keyed by the internal name; a second account with the same name replaces the first.
    m_users.insert(user.userName, user);
}

void IdentityPool::loadFixtures()
{
    m_users.clear();
    // In opaque mode the internal name is the sub, and the e-mail stays an attribute so sign-in by
    // address still works.
    const bool opaque = m_settings.usernames == QLatin1String("opaque");
    for (const auto &f : kFixtures) {
        User user;
        user.sub = userSub(QString::fromLatin1(f.email));
        user.userName = opaque ? user.sub : QString::fromLatin1(f.email);
        user.status = QString::fromLatin1(f.status);
        user.enabled = f.enabled;
        // Every seeded account except the unconfirmed one starts with a verified e-mail, which
        // forgotPassword requires.
        const bool confirmed = user.status != QLatin1String("UNCONFIRMED");
        user.setAttribute(QStringLiteral("sub"), user.sub);
        user.setAttribute(
            QStringLiteral("email_verified"), confirmed ? QStringLiteral("true") : QStringLiteral("false"));
        if (f.phone) {
            user.setAttribute(QStringLiteral("phone_number_verified"), QStringLiteral("true"));
            user.setAttribute(QStringLiteral("phone_number"), QString::fromLatin1(f.phone));
        }
        user.setAttribute(QStringLiteral("email"), QString::fromLatin1(f.email));
        // SMS fixtures are both enabled and preferred, so afterPrimaryAuth picks SMS for them.
        user.smsEnabled = user.smsPreferred = f.sms;
        if (f.totp) {
            user.totpEnabled = user.totpPreferred = true;
            // The decoded secret is dereferenced directly. The text is also recorded, so the
            // secrets log holds it even though no request carried it.
            user.totpSecret = *crypto::base32Decode(fixtureTotpSecret());
            recordSecret("totp_secret", fixtureTotpSecret());
        }
        addUser(user, QString::fromLatin1(f.password));
    }
    if (m_config.profile == QLatin1String("stress")) {
        for (int i = 1; i <= kStressUsers; ++i) {
            User user;
            // i = 7 gives stress007; padding keeps names sorted by number up to 999.
            const QString email = QStringLiteral("stress%1@vantra.test").arg(i, 3, 10, QLatin1Char('0'));
            user.sub = userSub(email);
            user.userName = opaque ? user.sub : email;
            user.status = QStringLiteral("CONFIRMED");
            user.setAttribute(QStringLiteral("sub"), user.sub);
            user.setAttribute(QStringLiteral("email_verified"), QStringLiteral("true"));
            user.setAttribute(QStringLiteral("email"), email);
            addUser(user, QString::fromLatin1(kStressPassword));
        }
    }
    // The unconfirmed account signed up just now: its confirmation code waits in the outbox.
    if (User *u = findUser(QStringLiteral("unconfirmed@vantra.test"))) {
        // Runs after all accounts exist. In opaque mode findUser reaches the account through its
        // e-mail alias.
        const QString code = newCode();
        u->codes.insert(QStringLiteral("signup"), { code, nowSeconds() + kSignUpCodeLifetime });
        deliver(userEmail(*u), QStringLiteral("email"), QStringLiteral("signup"),
            QStringLiteral("Your confirmation code is %1").arg(code), code);
    }
    // Accounts that start in RESET_REQUIRED get a reset code in the outbox, so
    // ConfirmForgotPassword can complete without an admin call.
    for (User &u : m_users)
        if (u.status == QLatin1String("RESET_REQUIRED"))
            sendResetCode(u);
}

QString IdentityPool::userEmail(const User &user) const
{
    // The address comes from the attribute, not the internal name, so it stays correct under
    // opaque names.
    return user.attribute(QStringLiteral("email"));
}

void IdentityPool::sendResetCode(User &user)
{
    // As when an administrator resets the password: the user gets a code to set a new one.
    const QString code = newCode();
    // Overwrites any earlier reset code, so only the newest one passes confirmForgotPassword.
    user.codes.insert(QStringLiteral("forgot"), { code, nowSeconds() + kForgotCodeLifetime });
    deliver(userEmail(user), QStringLiteral("email"), QStringLiteral("forgot"),
        QStringLiteral("Your password reset code is %1. ").arg(code), code);
}

IdentityPool::User *IdentityPool::findUser(const QString &name)
{
    // Shares the lookup with the const overload. The cast is reached only through a non-const
    // pool, so callers may change the returned user.
    return const_cast<User *>(std::as_const(*this).findUser(name));
}

const IdentityPool::User *IdentityPool::findUser(const QString &name) const
{
    // By internal name or by the e-mail alias, without regard to case; names are not trimmed.
    const QString key = name.toLower();
    // Exact lookup first on the lowercased key. Only the request side is lowered, so stored names
    // match only when they are lower case themselves.
    auto it = m_users.constFind(key);
    if (it != m_users.constEnd())
        return &it.value();
    // An empty name stops here, so an account without an e-mail attribute is never matched by "".
    if (key.isEmpty())
        return nullptr;
    // A linear scan, done whenever the name is not an internal name, as for every sign-in by
    // address under opaque names.
    for (const User &u : m_users)
        if (userEmail(u).toLower() == key)
            return &u;
    return nullptr;
}

void IdentityPool::resetState()
{
    // Clears every store before seeding, because loadFixtures reads m_settings.usernames and the
    // profile.
    m_srp.clear();
    m_sessions.clear();
    m_refresh.clear();
    m_revokedOrigins.clear();
    m_outbox = QJsonArray();
    m_requestLog = QJsonArray();
    m_rateLimits.clear();
    // Defaults: ID and access tokens last an hour, refresh tokens 30 days (2592000 s), and sign-in
    // challenges and sessions 180 s.
    m_idTokenLifetime = m_accessTokenLifetime = 3600;
    m_refreshTokenLifetime = 30 * 24 * 3600;
    m_sessionLifetime = 180;
    m_eventOrigins.clear();
    m_devices.clear();
    m_settings = Settings();
    QJsonObject start;
    // Starting settings come from the configured NAME=VALUE list and are merged over the defaults.
    std::optional<QString> error = parseSettings(m_config.settings, &start);
    if (!error)
        error = mergeSettings(m_settings, start);
    // A bad setting is only warned about; the reset still completes and the fixtures still load.
    if (error)
        qWarning("%s", qPrintable(*error));
    loadFixtures();
}

void IdentityPool::load()
{
    // Without a state folder nothing is read or written, and pools share the process key.
    if (m_config.stateDir.isEmpty()) {
        m_key = processKey();
        resetState();
        return;
    }
    const QString dir = m_config.stateDir + QStringLiteral("/idp");
    QDir().mkpath(dir);
    QFile keyFile(dir + QStringLiteral("/signing-key.pem"));
    // A readable, valid PEM key is reused, so tokens issued before a restart still verify.
    if (keyFile.open(QIODevice::ReadOnly))
        m_key = crypto::RsaKey::fromPem(keyFile.readAll());
    // A missing or unparsable key is replaced by a new one. QSaveFile writes it whole or not at
    // all, readable by the owner only.
    if (!m_key) {
        m_key = crypto::RsaKey::generate();
        QSaveFile out(keyFile.fileName());
        if (out.open(QIODevice::WriteOnly)) {
            out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            out.write(m_key->privatePem());
            out.commit();
        }
    }
    // Reset runs first, so a missing, unreadable or mismatched state file leaves freshly seeded
    // accounts.
    resetState();
    QFile stateFile(dir + QStringLiteral("/state.json"));
    if (!stateFile.open(QIODevice::ReadOnly))
        return;
    const QJsonObject state = QJsonDocument::fromJson(stateFile.readAll()).object();
    // State from another profile, pool or naming mode is ignored. A file without usernames counts
    // as "email".
    if (state.value("profile").toString() != m_config.profile
        || state.value("poolId").toString() != m_config.poolId
        || state.value("usernames").toString(QStringLiteral("email")) != m_settings.usernames)
        return;
    // Stored users replace the seeded ones wholesale; fixtures absent from the file are gone.
    m_users.clear();
    for (const QJsonValue &v : state.value("users").toArray()) {
        const QJsonObject o = v.toObject();
        User u;
        u.userName = o.value("userName").toString();
        u.sub = o.value("sub").toString();
        u.status = o.value("status").toString();
        // enabled defaults to true when the member is missing.
        u.enabled = o.value("enabled").toBool(true);
        u.salt = QByteArray::fromHex(o.value("salt").toString().toLatin1());
        u.verifier = QByteArray::fromHex(o.value("verifier").toString().toLatin1());
        for (const QJsonValue &a : o.value("attributes").toArray())
            u.attributes.append({ a.toArray().at(0).toString(), a.toArray().at(1).toString() });
        u.smsEnabled = o.value("smsEnabled").toBool();
        u.smsPreferred = o.value("smsPreferred").toBool();
        u.totpEnabled = o.value("totpEnabled").toBool();
        u.totpPreferred = o.value("totpPreferred").toBool();
        // Text that is not valid base32 leaves an empty secret, so the account cannot use TOTP.
        u.totpSecret = crypto::base32Decode(o.value("totpSecret").toString()).value_or(QByteArray());
        // -1 means no step has been used yet, so any accepted code is newer.
        u.lastTotpStep = o.value("lastTotpStep").toInteger(-1);
        u.fixturePasswordValid = o.value("fixturePassword").toBool();
        const QJsonObject codes = o.value("codes").toObject();
        for (auto it = codes.begin(); it != codes.end(); ++it)
            u.codes.insert(it.key(),
                { it.value().toObject().value("code").toString(),
                    it.value().toObject().value("expires").toInteger() });
        // Entries without a name or verifier could never sign in and are dropped.
        if (!u.userName.isEmpty() && !u.verifier.isEmpty())
            m_users.insert(u.userName, u);
    }
    for (const QJsonValue &v : state.value("refreshTokens").toArray()) {
        const QJsonObject o = v.toObject();
        // Fields come back in the same order issueTokens builds them: user, origin, device,
        // issued, expires, revoked.
        m_refresh.insert(QByteArray::fromHex(o.value("hash").toString().toLatin1()),
            { o.value("user").toString(), o.value("origin").toString(), o.value("device").toString(),
                o.value("issued").toInteger(), o.value("expires").toInteger(), o.value("revoked").toBool() });
    }
    for (const QJsonValue &v : state.value("devices").toArray()) {
        const QJsonObject o = v.toObject();
        Device d;
        d.userName = o.value("user").toString();
        d.key = o.value("key").toString();
        d.groupKey = o.value("groupKey").toString();
        d.name = o.value("name").toString();
        d.salt = QByteArray::fromHex(o.value("salt").toString().toLatin1());
        d.verifier = QByteArray::fromHex(o.value("verifier").toString().toLatin1());
        d.confirmed = o.value("confirmed").toBool();
        d.remembered = o.value("remembered").toBool();
        d.created = o.value("created").toInteger();
        d.modified = o.value("modified").toInteger();
        d.lastAuthenticated = o.value("lastAuthenticated").toInteger();
        if (!d.key.isEmpty())
            m_devices.insert(d.key, d);
    }
    for (const QJsonValue &v : state.value("revokedOrigins").toArray())
        m_revokedOrigins.insert(v.toString());
    // Only the three token lifetimes are stored; the session lifetime returns to its reset value
    // after a restart.
    const QJsonObject lifetimes = state.value("lifetimes").toObject();
    m_idTokenLifetime = lifetimes.value("idToken").toInteger(m_idTokenLifetime);
    m_accessTokenLifetime = lifetimes.value("accessToken").toInteger(m_accessTokenLifetime);
    m_refreshTokenLifetime = lifetimes.value("refreshToken").toInteger(m_refreshTokenLifetime);
}

void IdentityPool::save() const
{
    // Sessions, pending SRP challenges, lockout counters and pending TOTP secrets are never
    // written and live only in memory.
    if (m_config.stateDir.isEmpty())
        return;
    QJsonArray users;
    for (const User &u : m_users) {
        QJsonArray attributes;
        for (const auto &a : u.attributes)
            attributes.append(QJsonArray { a.first, a.second });
        QJsonObject codes;
        for (auto it = u.codes.begin(); it != u.codes.end(); ++it)
            codes.insert(it.key(), QJsonObject { { "code", it->code }, { "expires", it->expires } });
        users.append(QJsonObject { { "userName", u.userName }, { "sub", u.sub }, { "status", u.status },
            { "enabled", u.enabled }, { "salt", QString::fromLatin1(u.salt.toHex()) },
            { "verifier", QString::fromLatin1(u.verifier.toHex()) }, { "attributes", attributes },
            { "smsEnabled", u.smsEnabled }, { "smsPreferred", u.smsPreferred },
            { "totpEnabled", u.totpEnabled }, { "totpPreferred", u.totpPreferred },
            { "totpSecret", crypto::base32Encode(u.totpSecret) }, { "lastTotpStep", u.lastTotpStep },
            { "fixturePassword", u.fixturePasswordValid }, { "codes", codes } });
    }
    QJsonArray refresh;
    for (auto it = m_refresh.begin(); it != m_refresh.end(); ++it)
        refresh.append(QJsonObject { { "hash", QString::fromLatin1(it.key().toHex()) },
            { "user", it->userName }, { "origin", it->originJti }, { "device", it->deviceKey },
            { "issued", it->issued }, { "expires", it->expires }, { "revoked", it->revoked } });
    QJsonArray revoked;
    for (const QString &o : m_revokedOrigins)
        revoked.append(o);
    QJsonArray devices;
    for (const Device &d : m_devices)
        devices.append(QJsonObject { { "user", d.userName }, { "key", d.key }, { "groupKey", d.groupKey },
            { "name", d.name }, { "salt", QString::fromLatin1(d.salt.toHex()) },
            { "verifier", QString::fromLatin1(d.verifier.toHex()) }, { "confirmed", d.confirmed },
            { "remembered", d.remembered }, { "created", d.created }, { "modified", d.modified },
            { "lastAuthenticated", d.lastAuthenticated } });
    const QJsonObject state { { "profile", m_config.profile }, { "poolId", m_config.poolId },
        { "usernames", m_settings.usernames }, { "devices", devices }, { "users", users },
        { "refreshTokens", refresh }, { "revokedOrigins", revoked },
        { "lifetimes",
            QJsonObject { { "idToken", m_idTokenLifetime }, { "accessToken", m_accessTokenLifetime },
                { "refreshToken", m_refreshTokenLifetime } } } };
    // Written atomically and readable by the owner only. If the file cannot be opened, the write
    // is skipped without error.
    QSaveFile out(m_config.stateDir + QStringLiteral("/idp/state.json"));
    if (out.open(QIODevice::WriteOnly)) {
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(QJsonDocument(state).toJson(QJsonDocument::Compact));
        out.commit();
    }
}

QString IdentityPool::newCode() const
{
    // Uniform over 0 to 999999 and zero-padded to six digits, so 4217 becomes "004217".
    const QString code
        = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    // Recorded at creation, so the secrets log holds every code even if it is never delivered or
    // used.
    recordSecret("code", code);
    return code;
}

void IdentityPool::recordSecret(const char *kind, const QString &value) const
{
    // Empty values are skipped; without a log path nothing is written.
    if (m_config.secretsLog.isEmpty() || value.isEmpty())
        return;
    // One write per line in append mode, so that dev stacks of parallel tests can share the file.
    QFile file(m_config.secretsLog);
    // Each line is the kind, a tab and the Base64 of the UTF-8 value. Base64 keeps tabs and
    // newlines inside a value from breaking the line format.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QByteArray(kind) + '\t' + value.toUtf8().toBase64() + '\n');
}

void IdentityPool::recordSecrets(const QJsonObject &message) const
{
    // Walks nested objects recursively, but not arrays, and records only string values under the
    // names listed below.
    if (m_config.secretsLog.isEmpty())
        return;
    static const QHash<QString, const char *> kinds {
        { "Password", "password" },
        { "PreviousPassword", "password" },
        { "ProposedPassword", "password" },
        { "NEW_PASSWORD", "password" },
        { "PASSWORD", "password" },
        { "Code", "code" },
        { "UserCode", "code" },
        { "ConfirmationCode", "code" },
        { "SMS_MFA_CODE", "code" },
        { "SOFTWARE_TOKEN_MFA_CODE", "code" },
        { "IdToken", "id_token" },
        { "AccessToken", "access_token" },
        { "RefreshToken", "refresh_token" },
        { "REFRESH_TOKEN", "refresh_token" },
        { "Token", "refresh_token" },
        { "SecretCode", "totp_secret" },
        { "Session", "session" },
    };
    for (auto it = message.begin(); it != message.end(); ++it) {
        if (it.value().isObject())
            recordSecrets(it.value().toObject());
        else if (const auto kind = kinds.constFind(it.key());
                 kind != kinds.constEnd() && it.value().isString())
            recordSecret(*kind, it.value().toString());
    }
}

void IdentityPool::deliver(
    const QString &to, const QString &kind, const QString &purpose, const QString &text, const QString &code)
{
    // The outbox entry keeps the bare code, so tests read it without parsing text. The signal
    // carries only recipient, kind and text.
    m_outbox.append(QJsonObject { { "to", to }, { "kind", kind }, { "purpose", purpose }, { "text", text },
        { "code", code }, { "time", now().toString(Qt::ISODateWithMs) } });
    emit outboxMessage(to, kind, text);
}

QJsonObject IdentityPool::deliveryDetails(const User &user, const QString &attribute) const
{
    // Anything other than phone_number is reported as EMAIL with the masked e-mail address, while
    // keeping the requested attribute name.
    if (attribute == QLatin1String("phone_number"))
        return { { "AttributeName", attribute }, { "DeliveryMedium", "SMS" },
            { "Destination", maskPhone(user.attribute(attribute)) } };
    return { { "AttributeName", attribute }, { "DeliveryMedium", "EMAIL" },
        { "Destination", maskEmail(user.attribute(QStringLiteral("email"))) } };
}

std::optional<IdentityPool::Error> IdentityPool::checkPasswordPolicy(const QString &password) const
{
    // Rules run in a fixed order and only the first failure is returned. "abcdefgh" fails on
    // uppercase, "ABCDEFGH1" on lowercase, and "Abcdefg1" on symbols.
    const QString prefix = QStringLiteral("Password does not conform to policy: ");
    if (password.size() < 8)
        return Error { "InvalidPasswordException", prefix + "Password not long enough" };
    // A password without letters, such as "12345678!", equals its lower-case form and so fails
    // this check first.
    if (password.toLower() == password)
        return Error { "InvalidPasswordException", prefix + "Password must have uppercase characters" };
    if (password.toUpper() == password)
        return Error { "InvalidPasswordException", prefix + "Password must have lowercase characters" };
    if (!password.contains(QRegularExpression(QStringLiteral("[0-9]"))))
        return Error { "InvalidPasswordException", prefix + "Password must have numeric characters" };
    // The class excludes only ASCII letters, digits and whitespace, so a letter outside ASCII
    // counts as a symbol.
    if (!password.contains(QRegularExpression(QStringLiteral("[^A-Za-z0-9\\s]"))))
        return Error { "InvalidPasswordException", prefix + "Password must have symbol characters" };
    return std::nullopt;
}

// ---------------------------------------------------------------- tokens

QJsonObject IdentityPool::issueTokens(
    const User &user, bool withRefresh, const QString &originJti, qint64 authTime, const QString &deviceKey)
{
    // One time and one event id cover both tokens, so their iat, exp and event_id agree.
    const qint64 now = nowSeconds();
    const QString eventId = uuid();
    const bool revocable = m_settings.tokenRevocation;
    // The map lets userFromAccessToken find the origin through event_id when tokens carry no
    // origin_jti, so global sign-out still ends them.
    if (!revocable) {
        // Without revocation the tokens carry no origin; global sign-out still has to end them here.
        m_eventOrigins.insert(eventId, originJti);
    }
    QJsonObject id;
    id.insert("sub", user.sub);
    // Attributes are stored as text, and the verified flags become JSON booleans only for "true".
    id.insert("email_verified", user.attribute("email_verified") == QLatin1String("true"));
    id.insert("iss", m_config.issuer);
    if (!user.attribute("phone_number").isEmpty()) {
        id.insert("phone_number_verified", user.attribute("phone_number_verified") == QLatin1String("true"));
        id.insert("phone_number", user.attribute("phone_number"));
    }
    id.insert("cognito:username", user.userName);
    // origin_jti and jti appear only with revocation on, matching what revokeToken supports.
    if (revocable)
        id.insert("origin_jti", originJti);
    id.insert("aud", m_config.clientId);
    id.insert("event_id", eventId);
    id.insert("token_use", "id");
    id.insert("auth_time", authTime);
    // Lifetimes are read at issue time; changing them through the admin interface affects only
    // tokens issued afterwards.
    id.insert("exp", now + m_idTokenLifetime);
    id.insert("iat", now);
    if (revocable)
        id.insert("jti", uuid());
    id.insert("email", user.attribute("email"));

    QJsonObject access;
    access.insert("sub", user.sub);
    access.insert("iss", m_config.issuer);
    access.insert("client_id", m_config.clientId);
    if (revocable)
        access.insert("origin_jti", originJti);
    // device_key appears only on tokens bound to a device.
    if (!deviceKey.isEmpty())
        access.insert("device_key", deviceKey);
    access.insert("event_id", eventId);
    access.insert("token_use", "access");
    access.insert("scope", "aws.cognito.signin.user.admin");
    access.insert("auth_time", authTime);
    access.insert("exp", now + m_accessTokenLifetime);
    access.insert("iat", now);
    if (revocable)
        access.insert("jti", uuid());
    access.insert("username", user.userName);

    QJsonObject result;
    // Both tokens are signed with the pool key. userFromAccessToken and verifyIdToken verify
    // against the same key, which jwks() publishes.
    result.insert("AccessToken", QString::fromLatin1(crypto::signJwt(*m_key, access)));
    result.insert("ExpiresIn", m_accessTokenLifetime);
    result.insert("IdToken", QString::fromLatin1(crypto::signJwt(*m_key, id)));
    result.insert("TokenType", "Bearer");
    if (withRefresh) {
        // Opaque to clients; shaped like the encrypted tokens of the real service.
        const QByteArray token = crypto::base64Url(R"({"cty":"JWT","enc":"A256GCM","alg":"RSA-OAEP"})") + '.'
            + crypto::base64Url(crypto::randomBytes(256)) + '.' + crypto::base64Url(crypto::randomBytes(12))
            + '.' + crypto::base64Url(crypto::randomBytes(384)) + '.'
            + crypto::base64Url(crypto::randomBytes(16));
        // Long-dead records only make the state file grow; a day after expiry they are forgotten.
        for (auto it = m_refresh.begin(); it != m_refresh.end();)
            it = it->expires < now - 24 * 3600 ? m_refresh.erase(it) : std::next(it);
        // The record is found by hashing the presented token, so initiateAuth and revokeToken
        // never compare tokens directly. It keeps the issue time, later reused as auth_time on
        // refresh.
        m_refresh.insert(crypto::sha256(token),
            { user.userName, originJti, deviceKey, now, now + m_refreshTokenLifetime, false });
        result.insert("RefreshToken", QString::fromLatin1(token));
    }
    return result;
}

std::variant<IdentityPool::User *, IdentityPool::Error> IdentityPool::userFromAccessToken(
    const QJsonObject &request)
{
    Checks checks(request);
    // The request member is AccessToken; the violation names the field accessToken, as the service
    // words it.
    const QString token = checks.required("AccessToken", "accessToken");
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    const auto claims = crypto::verifyJwt(*m_key, token.toLatin1());
    // The token must be signature-valid, an access token, and issued for this pool's client.
    if (!claims || claims->value("token_use").toString() != QLatin1String("access")
        || claims->value("client_id").toString() != m_config.clientId)
        return Error { kNotAuthorized, "Invalid Access Token" };
    // Expiry is inclusive: a token whose exp equals now is already expired.
    if (claims->value("exp").toInteger() <= nowSeconds())
        return Error { kNotAuthorized, "Access Token has expired" };
    // Revocable tokens carry their origin. Others resolve it through the event id recorded at
    // issue; an unknown event gives an empty origin.
    const QString origin = claims->contains("origin_jti")
        ? claims->value("origin_jti").toString()
        : m_eventOrigins.value(claims->value("event_id").toString());
    if (m_revokedOrigins.contains(origin))
        return Error { kNotAuthorized, "Access Token has been revoked" };
    // Both the username claim and the sub must match one account. findUser accepts the e-mail
    // alias too, so a token may name either form.
    User *user = findUser(claims->value("username").toString());
    if (!user || user->sub != claims->value("sub").toString())
        return Error { "UserNotFoundException", kUserNotExist };
    if (!user->enabled)
        return Error { kNotAuthorized, kDisabled };
    // A reset account keeps no access, even with a token that is still unexpired.
    if (user->status == QLatin1String("RESET_REQUIRED"))
        return Error { "PasswordResetRequiredException", kResetRequired };
    return user;
}

std::optional<QJsonObject> IdentityPool::verifyIdToken(const QByteArray &token, QString *why) const
{
    // Fills why only when the caller passes it, and returns no claims on any failure.
    auto fail = [why](const QString &reason) -> std::optional<QJsonObject> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    QString reason;
    // The signature is checked first; later checks look only at claims from a verified token.
    const auto claims = crypto::verifyJwt(*m_key, token, &reason);
    if (!claims)
        return fail(reason);
    if (claims->value("iss").toString() != m_config.issuer)
        return fail(QStringLiteral("wrong issuer"));
    if (claims->value("token_use").toString() != QLatin1String("id"))
        return fail(QStringLiteral("not an ID token"));
    if (claims->value("aud").toString() != m_config.clientId)
        return fail(QStringLiteral("wrong audience"));
    // Expiry is inclusive, as for access tokens.
    if (claims->value("exp").toInteger() <= nowSeconds())
        return fail(QStringLiteral("expired"));
    return claims;
}

QByteArray IdentityPool::jwks() const
{
    // A JWK set with the single signing key.
    return QJsonDocument(QJsonObject { { "keys", QJsonArray { m_key->jwk() } } })
        .toJson(QJsonDocument::Compact);
}

// ---------------------------------------------------------------- dispatch

IdpReply IdentityPool::handle(
    const QByteArray &amzTarget, const QByteArray &contentType, const QByteArray &body)
{
    using Handler = Result (IdentityPool::*)(const QJsonObject &);
    // Maps operation names to member handlers. Built once, on the first call.
    static const QHash<QString, Handler> handlers {
        { "InitiateAuth", &IdentityPool::initiateAuth },
        { "RespondToAuthChallenge", &IdentityPool::respondToAuthChallenge },
        { "GetUser", &IdentityPool::getUser },
        { "SetUserMFAPreference", &IdentityPool::setUserMfaPreference },
        { "AssociateSoftwareToken", &IdentityPool::associateSoftwareToken },
        { "VerifySoftwareToken", &IdentityPool::verifySoftwareToken },
        { "ChangePassword", &IdentityPool::changePassword },
        { "UpdateUserAttributes", &IdentityPool::updateUserAttributes },
        { "GetUserAttributeVerificationCode", &IdentityPool::getUserAttributeVerificationCode },
        { "VerifyUserAttribute", &IdentityPool::verifyUserAttribute },
        { "ForgotPassword", &IdentityPool::forgotPassword },
        { "ConfirmForgotPassword", &IdentityPool::confirmForgotPassword },
        { "ConfirmSignUp", &IdentityPool::confirmSignUp },
        { "ResendConfirmationCode", &IdentityPool::resendConfirmationCode },
        { "GlobalSignOut", &IdentityPool::globalSignOut },
        { "RevokeToken", &IdentityPool::revokeToken },
        { "ConfirmDevice", &IdentityPool::confirmDevice },
        { "UpdateDeviceStatus", &IdentityPool::updateDeviceStatus },
        { "ForgetDevice", &IdentityPool::forgetDevice },
        { "ListDevices", &IdentityPool::listDevices },
        { "GetDevice", &IdentityPool::getDevice },
    };

    IdpReply reply;
    reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-amz-json-1.1")));
    // Every reply, failed or not, carries a new request id.
    reply.headers.append({ "x-amzn-RequestId", uuid().toLatin1() });
    auto fail = [&reply](const Error &e) {
        // Only InternalErrorException maps to 500; every other error maps to 400. A null message
        // leaves the member out, e.g. {"__type":"UnknownOperationException"}.
        reply.status = e.type == QLatin1String("InternalErrorException") ? 500 : 400;
        QJsonObject o { { "__type", e.type } };
        if (!e.message.isNull())
            o.insert("message", e.message);
        reply.body = QJsonDocument(o).toJson(QJsonDocument::Compact);
        // The error type header ends with a colon. The message header is added only for non-empty
        // text.
        reply.headers.append({ "x-amzn-ErrorType", e.type.toLatin1() + ':' });
        if (!e.message.isEmpty())
            reply.headers.append({ "x-amzn-ErrorMessage", e.message.toUtf8() });
        return reply;
    };

    const QByteArray prefix = "AWSCognitoIdentityProviderService.";
    // A target without the service prefix gives an empty operation, which is unknown and logged
    // under the raw target.
    const QString operation
        = amzTarget.startsWith(prefix) ? QString::fromLatin1(amzTarget.mid(prefix.size())) : QString();
    const auto handler = handlers.constFind(operation);
    if (handler == handlers.constEnd()) {
        logRequest(operation.isEmpty() ? QString::fromLatin1(amzTarget) : operation, {},
            "UnknownOperationException");
        return fail({ "UnknownOperationException", QString() });
    }
    // Compared trimmed and lower-cased, by prefix only, so a charset parameter after the type is
    // accepted.
    if (!contentType.trimmed().toLower().startsWith("application/x-amz-json-1.1")) {
        logRequest(operation, {}, "UnknownOperationException");
        return fail({ "UnknownOperationException", QStringLiteral("Unsupported content type") });
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &parseError);
    // Valid JSON that is not an object, such as an array, fails the same way as a parse error.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        logRequest(operation, {}, "SerializationException");
        return fail({ "SerializationException", QStringLiteral("Request body is not a JSON object") });
    }
    const QJsonObject request = doc.object();
    // Request secrets are recorded before limits and handlers run, so rejected requests show up in
    // the secrets log too.
    recordSecrets(request);

    // The operation's own limit comes first, then the wildcard. The first active limit answers and
    // only its counter is spent; with count 2 the next two matching requests fail and the third
    // reaches the handler.
    for (const QString &key : { operation, QStringLiteral("*") }) {
        auto limit = m_rateLimits.find(key);
        if (limit != m_rateLimits.end() && limit->remaining > 0) {
            const QString type = limit->type;
            if (--limit->remaining == 0)
                m_rateLimits.erase(limit);
            const Error e { type,
                type == QLatin1String("LimitExceededException")
                    ? QStringLiteral("Attempt limit exceeded, please try after some time.")
                    : QStringLiteral("Rate exceeded") };
            logRequest(operation, request, e.type);
            return fail(e);
        }
    }

    // Calls the handler through its member pointer on this pool.
    const Result result = (this->*(*handler))(request);
    if (const Error *e = std::get_if<Error>(&result)) {
        // Failed requests are logged with their error type and written to state as well.
        logRequest(operation, request, e->type);
        save();
        return fail(*e);
    }
    logRequest(operation, request, QStringLiteral("OK"));
    // A successful GetUser only reads, so it skips the write.
    if (operation != QLatin1String("GetUser"))
        save();
    // Tokens, sessions and secret codes in the reply are recorded as well.
    recordSecrets(std::get<QJsonObject>(result));
    reply.body = QJsonDocument(std::get<QJsonObject>(result)).toJson(QJsonDocument::Compact);
    return reply;
}

void IdentityPool::logRequest(const QString &operation, const QJsonObject &request, const QString &outcome)
{
    // Names of the members that were present and a few values that are never secret.
    QJsonArray params;
    for (auto it = request.begin(); it != request.end(); ++it) {
        params.append(it.key());
        // Nested names are added as, for example, "AuthParameters.SRP_A"; their values are not.
        if ((it.key() == QLatin1String("AuthParameters") || it.key() == QLatin1String("ChallengeResponses"))
            && it.value().isObject()) {
            const QJsonObject inner = it.value().toObject();
            for (auto in = inner.begin(); in != inner.end(); ++in)
                params.append(it.key() + QLatin1Char('.') + in.key());
        }
    }
    QJsonObject entry { { "operation", operation }, { "params", params }, { "outcome", outcome },
        { "time", now().toString(Qt::ISODateWithMs) } };
    // These values are copied as they are, since they name flows, challenges and attributes rather
    // than secrets.
    for (const char *name : { "AuthFlow", "ChallengeName", "AttributeName" })
        if (request.value(name).isString())
            entry.insert(name, request.value(name));
    for (const char *name : { "SMSMfaSettings", "SoftwareTokenMfaSettings" })
        if (request.contains(name))
            entry.insert(name, request.value(name));
    // Only the attribute names are logged, never the values.
    if (request.value("UserAttributes").isArray()) {
        QJsonArray names;
        for (const QJsonValue &a : request.value("UserAttributes").toArray())
            names.append(a.toObject().value("Name"));
        entry.insert("UserAttributeNames", names);
    }
    m_requestLog.append(entry);
}

// ---------------------------------------------------------------- sign-in

namespace {
// Three outcomes: nullopt when the client matches, an empty string with validation set when
// ClientId is missing, or the "does not exist" text for a foreign client.
std::optional<QString> wrongClient(const QJsonObject &request, const QString &clientId, QString *validation)
{
    Checks checks(request);
    const QString id = checks.required("ClientId", "clientId");
    if (checks.failed()) {
        *validation = checks.message();
        return QString();
    }
    if (id != clientId)
        return QStringLiteral("User pool client %1 does not exist.").arg(id);
    return std::nullopt;
}
} // namespace

// Returns from the enclosing handler: a validation text becomes InvalidParameterException, and a
// foreign client becomes ResourceNotFoundException. The do/while wrapper lets the macro be used as
// a single statement ending in a semicolon.
#define VANTRA_CHECK_CLIENT(request)                                                                         \
    do {                                                                                                     \
        QString validation;                                                                                  \
        if (auto wrong = wrongClient(request, m_config.clientId, &validation))                               \
            return validation.isEmpty() ? Error { "ResourceNotFoundException", *wrong }                      \
                                        : Error { kInvalidParameter, validation };                           \
    } while (false)

IdentityPool::Result IdentityPool::initiateAuth(const QJsonObject &request)
{
    Checks checks(request);
    // The flow name is checked before the client, so a request missing both reports the flow.
    const QString flow = checks.required("AuthFlow", "authFlow");
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    VANTRA_CHECK_CLIENT(request);
    const QJsonObject params = request.value("AuthParameters").toObject();
    const qint64 now = nowSeconds();

    // Both spellings of the refresh flow share this path.
    if (flow == QLatin1String("REFRESH_TOKEN_AUTH") || flow == QLatin1String("REFRESH_TOKEN")) {
        const QString token = params.value("REFRESH_TOKEN").toString();
        // A missing or empty token is a parameter error, not an authorization error.
        if (token.isEmpty())
            return Error { kInvalidParameter, "Missing required parameter REFRESH_TOKEN" };
        auto record = m_refresh.constFind(crypto::sha256(token.toLatin1()));
        if (record == m_refresh.constEnd())
            return Error { kNotAuthorized, kInvalidRefresh };
        // A token issued to a device renews only from that device.
        if (!record->deviceKey.isEmpty() && params.value("DEVICE_KEY").toString() != record->deviceKey)
            return Error { kNotAuthorized, kInvalidRefresh };
        // The device check comes before the revoked check, so a token presented without its device
        // reads as invalid even when it is also revoked.
        if (record->revoked)
            return Error { kNotAuthorized, "Refresh Token has been revoked" };
        // Expiry is inclusive: a record expiring now is refused.
        if (record->expires <= now)
            return Error { kNotAuthorized, "Refresh Token has expired" };
        const User *user = findUser(record->userName);
        if (!user)
            return Error { kNotAuthorized, "Invalid Refresh Token" };
        if (!user->enabled)
            return Error { kNotAuthorized, kDisabled };
        // No new refresh token is issued. The origin stays the same, so revoking the refresh token
        // also ends these tokens, and auth_time stays the original sign-in time.
        return QJsonObject { { "AuthenticationResult",
                                 issueTokens(
                                     *user, false, record->originJti, record->issued, record->deviceKey) },
            { "ChallengeParameters", QJsonObject() } };
    }
    // Known flows that this client does not enable get their own message rather than the enum
    // violation.
    if (flow == QLatin1String("USER_PASSWORD_AUTH") || flow == QLatin1String("CUSTOM_AUTH")
        || flow == QLatin1String("USER_AUTH"))
        return Error { kInvalidParameter, QStringLiteral("%1 flow not enabled for this client").arg(flow) };
    if (flow != QLatin1String("USER_SRP_AUTH"))
        return Error { kInvalidParameter,
            validationMessage(
                { QStringLiteral("Value '%1' at 'authFlow' failed to satisfy constraint: Member must "
                                 "satisfy enum value set: [USER_SRP_AUTH, REFRESH_TOKEN_AUTH, "
                                 "REFRESH_TOKEN, CUSTOM_AUTH, USER_PASSWORD_AUTH, USER_AUTH]")
                        .arg(flow) }) };

    const QString userName = params.value("USERNAME").toString();
    if (userName.isEmpty())
        return Error { kInvalidParameter, "Missing required parameter USERNAME" };
    // Parsed before the presence check, so a missing SRP_A is reported as missing rather than
    // invalid.
    const auto A = srp::fromHex(params.value("SRP_A").toString());
    if (!params.contains("SRP_A"))
        return Error { kInvalidParameter, "Missing required parameter SRP_A" };
    // A value that is zero modulo N must be refused in SRP, because it would fix the shared secret
    // whatever the password.
    if (!A || srp::isZeroModN(*A))
        return Error { kInvalidParameter, "Invalid SRP_A" };

    SrpPending pending;
    pending.A = *A;
    const User *user = findUser(userName);
    if (!user) {
        if (!m_settings.preventUserExistenceErrors)
            return Error { "UserNotFoundException", kUserNotExist };
        // Answer like for a real account so that sign-in does not reveal which addresses exist.
        pending.salt = crypto::hmacSha256(m_fakeSaltKey, userName.toLower().toUtf8()).left(16);
        // A random verifier means no password can produce a valid claim. pending.userName stays
        // empty, which respondToAuthChallenge treats as no account.
        pending.verifier = srp::computeVerifier(crypto::randomBytes(32));
    } else {
        // A disabled or reset account is refused before any challenge, without proof of the
        // password.
        if (!user->enabled)
            return Error { kNotAuthorized, kDisabled };
        if (user->status == QLatin1String("RESET_REQUIRED"))
            return Error { "PasswordResetRequiredException", kResetRequired };
        pending.userName = user->userName;
        // The device key given here is kept as a fallback for respondToAuthChallenge.
        pending.deviceKey = params.value("DEVICE_KEY").toString();
        pending.salt = user->salt;
        pending.verifier = user->verifier;
    }
    // B is redrawn until it is non-zero modulo N, the counterpart of the check on A.
    do {
        pending.b = srp::randomPrivateValue();
        pending.B = srp::computeB(pending.b, pending.verifier);
    } while (srp::isZeroModN(pending.B));
    // The challenge must be answered within the session lifetime (180 s by default).
    pending.expires = now + m_sessionLifetime;
    // The secret block is both the value the client signs over and the key of the pending
    // challenge.
    const QString secretBlock = randomOpaque(96);
    // Drop stale entries so abandoned sign-ins do not pile up.
    for (auto it = m_srp.begin(); it != m_srp.end();)
        it = it->expires <= now ? m_srp.erase(it) : std::next(it);
    m_srp.insert(secretBlock, pending);

    // An existing account is named by its internal name, which the client must sign over. A hidden
    // unknown account echoes the name as given.
    const QString srpUser = user ? user->userName : userName;
    return QJsonObject { { "ChallengeName", "PASSWORD_VERIFIER" },
        { "ChallengeParameters",
            QJsonObject { { "SALT", srp::toHex(pending.salt) }, { "SECRET_BLOCK", secretBlock },
                { "SRP_B", srp::toHex(pending.B) }, { "USERNAME", srpUser },
                { "USER_ID_FOR_SRP", srpUser } } } };
}

std::optional<IdentityPool::Error> IdentityPool::checkLock(const User &user) const
{
    // Only while lockout is on; a lock ends once the pool clock passes lockedUntil.
    if (m_settings.lockout && user.lockedUntil > nowSeconds())
        return Error { kNotAuthorized, kAttemptsExceeded };
    return std::nullopt;
}

std::optional<IdentityPool::Error> IdentityPool::countFailure(User &user)
{
    if (!m_settings.lockout)
        return std::nullopt;
    // From the fifth failure in a row on, each one locks the user twice as long as the one before.
    ++user.failedAttempts;
    // Counting starts at one with this failure, so the first four calls return without locking.
    if (user.failedAttempts <= kFreeFailures)
        return std::nullopt;
    // The fifth failure in a row locks for 1 s (exponent 0), the sixth for 2 s, the tenth for 32
    // s. The exponent stops at 20, so no lock exceeds 1048576 s.
    const int exponent = qMin(user.failedAttempts - kFreeFailures - 1, 20);
    user.lockedUntil = nowSeconds() + (qint64(1) << exponent);
    return Error { kNotAuthorized, kAttemptsExceeded };
}

QJsonObject IdentityPool::signInResult(User &user, const QString &deviceKey)
{
    const qint64 now = nowSeconds();
    // Any completed sign-in resets the failure count; lockedUntil is left to expire on its own.
    user.failedAttempts = 0;
    // With tracking off, no device is created or bound, even when the client names one.
    if (m_settings.deviceTracking == QLatin1String("off"))
        return issueTokens(user, true, uuid(), now);
    auto known = m_devices.find(deviceKey);
    // A known device is reused only for its owner. A key belonging to another user leads to a new
    // device instead.
    if (known != m_devices.end() && known->userName == user.userName) {
        known->lastAuthenticated = now;
        return issueTokens(user, true, uuid(), now, deviceKey);
    }
    // Devices that were never confirmed are forgotten after a day.
    for (auto it = m_devices.begin(); it != m_devices.end();)
        it = !it->confirmed && it->created < now - 24 * 3600 ? m_devices.erase(it) : std::next(it);
    // 62 characters. sizeof counts the terminating zero, so the bound below subtracts one.
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString groupKey = QStringLiteral("-");
    for (int i = 0; i < 9; ++i)
        groupKey += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet) - 1)]);
    Device device;
    device.userName = user.userName;
    // The part of the pool id before the first underscore, an underscore and a UUID, e.g.
    // "eu-west-1_<uuid>" for pool "eu-west-1_Ab12".
    device.key = m_config.poolId.section(QLatin1Char('_'), 0, 0) + QLatin1Char('_') + uuid();
    device.groupKey = groupKey;
    device.created = device.modified = device.lastAuthenticated = now;
    m_devices.insert(device.key, device);
    QJsonObject result = issueTokens(user, true, uuid(), now, device.key);
    // The client confirms this device through ConfirmDevice; until then it is unconfirmed and only
    // tokens carry its key.
    result.insert("NewDeviceMetadata",
        QJsonObject { { "DeviceKey", device.key }, { "DeviceGroupKey", device.groupKey } });
    return result;
}

std::optional<IdentityPool::Error> IdentityPool::afterPrimaryAuth(
    User &user, QJsonObject &reply, const QString &deviceKey)
{
    const qint64 now = nowSeconds();
    // Expired sessions are dropped here, the only place besides respondToAuthChallenge that
    // removes them.
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = it->expires <= now ? m_sessions.erase(it) : std::next(it);
    AuthSession session;
    session.userName = user.userName;
    session.expires = now + m_sessionLifetime;
    session.deviceKey = deviceKey;
    QJsonObject challengeParameters;
    // The device must exist, tracking must be on, and it must belong to this user and be confirmed
    // and remembered before it can stand in for MFA.
    const Device *device = m_devices.contains(deviceKey) ? &m_devices[deviceKey] : nullptr;
    const bool rememberedDevice = device && m_settings.deviceTracking != QLatin1String("off")
        && device->userName == user.userName && device->confirmed && device->remembered;
    // A forced password change comes first. Its answer calls afterPrimaryAuth again, so MFA or a
    // device challenge can still follow.
    if (user.status == QLatin1String("FORCE_CHANGE_PASSWORD")) {
        session.challenge = QStringLiteral("NEW_PASSWORD_REQUIRED");
        QJsonObject attributes;
        for (const auto &a : user.attributes)
            if (a.first != QLatin1String("sub"))
                attributes.insert(a.first, a.second);
        // Lists only required attributes the account lacks, as "userAttributes.<name>".
        QJsonArray required;
        for (const QString &name : m_settings.requiredAttributes)
            if (user.attribute(name).isEmpty())
                required.append(QStringLiteral("userAttributes.") + name);
        challengeParameters.insert("USER_ID_FOR_SRP", user.userName);
        // Both parameters are JSON text inside a string, not nested JSON values.
        challengeParameters.insert(
            "requiredAttributes", QString::fromUtf8(QJsonDocument(required).toJson(QJsonDocument::Compact)));
        challengeParameters.insert(
            "userAttributes", QString::fromUtf8(QJsonDocument(attributes).toJson(QJsonDocument::Compact)));
    } else if (rememberedDevice) {
        // A remembered device proves itself instead of a second factor.
        session.challenge = QStringLiteral("DEVICE_SRP_AUTH");
    } else {
        // SMS wins when it is preferred or TOTP is off. With both enabled and neither preferred,
        // SMS is used.
        const bool useSms = user.smsEnabled && (user.smsPreferred || !user.totpEnabled);
        // TOTP needs a verified secret as well as the enabled flag; without one the user signs in
        // with no second factor.
        const bool useTotp = !useSms && user.totpEnabled && !user.totpSecret.isEmpty();
        if (useSms) {
            session.challenge = QStringLiteral("SMS_MFA");
            session.smsCode = newCode();
            // The SMS code lives exactly as long as the session.
            session.codeExpires = session.expires;
            const QString phone = user.attribute("phone_number");
            deliver(phone, QStringLiteral("sms"), QStringLiteral("mfa"),
                QStringLiteral("Your authentication code is %1. ").arg(session.smsCode), session.smsCode);
            challengeParameters.insert("CODE_DELIVERY_DELIVERY_MEDIUM", "SMS");
            challengeParameters.insert("CODE_DELIVERY_DESTINATION", maskPhone(phone));
        } else if (useTotp) {
            session.challenge = QStringLiteral("SOFTWARE_TOKEN_MFA");
        } else {
            // No challenge applies, so tokens are issued straight away and the error slot stays
            // empty; this function never fills it.
            reply.insert("AuthenticationResult", signInResult(user, deviceKey));
            reply.insert("ChallengeParameters", QJsonObject());
            return std::nullopt;
        }
    }
    // 256 characters of random Base64, used as the session key and returned to the client.
    const QString sessionToken = randomOpaque(192);
    m_sessions.insert(sessionToken, session);
    reply.insert("ChallengeName", session.challenge);
    reply.insert("Session", sessionToken);
    reply.insert("ChallengeParameters", challengeParameters);
    return std::nullopt;
}

IdentityPool::Result IdentityPool::respondToAuthChallenge(const QJsonObject &request)
{
    Checks checks(request);
    const QString challenge = checks.required("ChallengeName", "challengeName");
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    VANTRA_CHECK_CLIENT(request);
    const QJsonObject responses = request.value("ChallengeResponses").toObject();
    // USERNAME is read for every challenge but required only where the branches check it.
    const QString userName = responses.value("USERNAME").toString();
    const qint64 now = nowSeconds();
    // The claim is signed over the pool's own form of the instant: a padded day or a wrong weekday
    // fails like a wrong password, and so does a claim too far from the pool's clock.
    auto claimTime = [&](QString *canonical) -> std::optional<Error> {
        const QString text = responses.value("TIMESTAMP").toString();
        const auto instant = srp::parseTimestamp(text, false);
        if (!instant)
            return Error { kInvalidParameter,
                "TIMESTAMP format should be EEE MMM d HH:mm:ss z yyyy in english." };
        *canonical = srp::timestamp(*instant);
        // A claim off the clock blanks the canonical text instead of failing here, so the request
        // goes on and signatureMatches rejects it like a wrong password.
        if (qAbs(instant->toSecsSinceEpoch() - now) > kClaimSkew)
            canonical->clear();
        return std::nullopt;
    };
    auto signatureMatches = [&](const QByteArray &key, const QString &salt, const QString &id,
                                const QString &secretBlock, const QString &canonical) {
        // A blanked claim can never match.
        if (canonical.isEmpty())
            return false;
        // The expected signature is computed over the decoded secret block and the pool's own form
        // of the timestamp, then compared in constant time with the decoded claim.
        const QByteArray expected
            = srp::claimSignature(key, salt, id, QByteArray::fromBase64(secretBlock.toLatin1()), canonical);
        const QByteArray given
            = QByteArray::fromBase64(responses.value("PASSWORD_CLAIM_SIGNATURE").toString().toLatin1());
        return crypto::constantTimeEquals(expected, given);
    };

    if (challenge == QLatin1String("PASSWORD_VERIFIER")) {
        // Each name must be present and non-empty; the first missing one is named in the error.
        for (const char *name :
            { "USERNAME", "PASSWORD_CLAIM_SECRET_BLOCK", "PASSWORD_CLAIM_SIGNATURE", "TIMESTAMP" })
            if (responses.value(name).toString().isEmpty())
                return Error { kInvalidParameter, QStringLiteral("Missing required parameter %1").arg(name) };
        const QString secretBlock = responses.value("PASSWORD_CLAIM_SECRET_BLOCK").toString();
        QString canonical;
        // The timestamp format is checked before the challenge is looked up, so a malformed
        // TIMESTAMP leaves the challenge usable.
        if (auto e = claimTime(&canonical))
            return *e;
        auto it = m_srp.find(secretBlock);
        // An unknown secret block and an expired challenge both answer as a wrong password.
        if (it == m_srp.end() || it->expires <= now)
            return Error { kNotAuthorized, kIncorrect };
        const SrpPending pending = it.value();
        m_srp.erase(it); // one proof per challenge
        // A hidden unknown account has no user name and fails here. The USERNAME sent may be the
        // internal name or the e-mail alias, as long as both resolve to the same account.
        User *user = pending.userName.isEmpty() ? nullptr : findUser(pending.userName);
        if (!user || findUser(userName) != user)
            return Error { kNotAuthorized, kIncorrect };
        // The lock is checked after the challenge is consumed, so a locked account has to start
        // again with InitiateAuth.
        if (auto e = checkLock(*user))
            return *e;
        // A scrambling parameter of zero would take the password out of the key, so such a
        // challenge is refused.
        const QByteArray u = srp::computeU(pending.A, pending.B);
        if (srp::isZeroModN(u))
            return Error { kNotAuthorized, kIncorrect };
        const QByteArray key
            = srp::authenticationKey(srp::serverS(pending.A, pending.verifier, u, pending.b), u);
        // The signature is bound to the pool name and the internal user name, the same inputs that
        // built the verifier.
        if (!signatureMatches(key, m_poolName, pending.userName, secretBlock, canonical)) {
            // A claim off the pool's clock is no password guess.
            if (!canonical.isEmpty())
                if (auto e = countFailure(*user))
                    return *e;
            return Error { kNotAuthorized, kIncorrect };
        }
        // Status checks follow the proof, so these specific errors are given only to someone who
        // knows the password.
        if (!user->enabled)
            return Error { kNotAuthorized, kDisabled };
        if (user->status == QLatin1String("UNCONFIRMED"))
            return Error { "UserNotConfirmedException", kNotConfirmed };
        if (user->status == QLatin1String("RESET_REQUIRED"))
            return Error { "PasswordResetRequiredException", kResetRequired };
        // The device key from this response wins over the one given to InitiateAuth.
        QString deviceKey = responses.value("DEVICE_KEY").toString();
        if (deviceKey.isEmpty())
            deviceKey = pending.deviceKey;
        // A key that is unknown or belongs to someone else is dropped, so no device is bound.
        if (!m_devices.contains(deviceKey) || m_devices.value(deviceKey).userName != user->userName)
            deviceKey.clear();
        QJsonObject reply;
        if (auto e = afterPrimaryAuth(*user, reply, deviceKey))
            return *e;
        return reply;
    }

    // Challenges answered within a session opened by afterPrimaryAuth or by DEVICE_SRP_AUTH.
    static const QStringList sessionChallenges { "SMS_MFA", "SOFTWARE_TOKEN_MFA", "NEW_PASSWORD_REQUIRED",
        "DEVICE_SRP_AUTH", "DEVICE_PASSWORD_VERIFIER" };
    if (!sessionChallenges.contains(challenge))
        return Error { kInvalidParameter, QStringLiteral("Unsupported challenge %1").arg(challenge) };
    const QString sessionToken = request.value("Session").toString();
    if (sessionToken.isEmpty())
        return Error { kInvalidParameter, "Missing required parameter Session" };
    if (userName.isEmpty())
        return Error { kInvalidParameter, "Missing required parameter USERNAME" };
    auto it = m_sessions.find(sessionToken);
    // An unknown session and an expired session get the same error.
    if (it == m_sessions.end() || it->expires <= now)
        return Error { kNotAuthorized, kSessionExpired };
    // A wrong challenge name does not consume the session.
    if (it->challenge != challenge)
        return Error { "CodeMismatchException", kMfaMismatch };
    User *user = findUser(it->userName);
    // The session's user must be the one named in USERNAME, by either name form.
    if (!user || findUser(userName) != user)
        return Error { kNotAuthorized, kIncorrect };
    if (!user->enabled)
        return Error { kNotAuthorized, kDisabled };
    const QString deviceKey = it->deviceKey;

    if (challenge == QLatin1String("DEVICE_SRP_AUTH")
        || challenge == QLatin1String("DEVICE_PASSWORD_VERIFIER")) {
        if (responses.value("DEVICE_KEY").toString().isEmpty())
            return Error { kInvalidParameter, "Missing required parameter DEVICE_KEY" };
        auto device = m_devices.find(deviceKey);
        // The device key must be the one bound to the session, and the device must be confirmed.
        if (responses.value("DEVICE_KEY").toString() != deviceKey || device == m_devices.end()
            || !device->confirmed)
            return Error { "ResourceNotFoundException", kDeviceMissing };
        if (challenge == QLatin1String("DEVICE_SRP_AUTH")) {
            const auto A = srp::fromHex(responses.value("SRP_A").toString());
            if (!responses.contains("SRP_A"))
                return Error { kInvalidParameter, "Missing required parameter SRP_A" };
            if (!A || srp::isZeroModN(*A))
                return Error { kInvalidParameter, "Invalid SRP_A" };
            // The session is consumed and replaced by one expecting DEVICE_PASSWORD_VERIFIER,
            // carrying this step's SRP values and a fresh lifetime.
            AuthSession next = it.value();
            m_sessions.erase(it);
            next.challenge = QStringLiteral("DEVICE_PASSWORD_VERIFIER");
            next.srpA = *A;
            do {
                next.srpb = srp::randomPrivateValue();
                // B is built from the device's verifier, not the user's.
                next.srpB = srp::computeB(next.srpb, device->verifier);
            } while (srp::isZeroModN(next.srpB));
            next.secretBlock = randomOpaque(96);
            next.expires = now + m_sessionLifetime;
            const QString nextToken = randomOpaque(192);
            m_sessions.insert(nextToken, next);
            return QJsonObject { { "ChallengeName", next.challenge }, { "Session", nextToken },
                { "ChallengeParameters",
                    QJsonObject { { "SALT", srp::toHex(device->salt) }, { "SRP_B", srp::toHex(next.srpB) },
                        { "SECRET_BLOCK", next.secretBlock }, { "USERNAME", user->userName },
                        { "DEVICE_KEY", deviceKey } } } };
        }
        for (const char *name : { "PASSWORD_CLAIM_SECRET_BLOCK", "PASSWORD_CLAIM_SIGNATURE", "TIMESTAMP" })
            if (responses.value(name).toString().isEmpty())
                return Error { kInvalidParameter, QStringLiteral("Missing required parameter %1").arg(name) };
        QString canonical;
        if (auto e = claimTime(&canonical))
            return *e;
        // The session is consumed before the proof is checked, so a wrong proof means starting
        // over.
        const AuthSession state = it.value();
        m_sessions.erase(it); // one proof per challenge
        const QByteArray u = srp::computeU(state.srpA, state.srpB);
        const QString secretBlock = responses.value("PASSWORD_CLAIM_SECRET_BLOCK").toString();
        // The secret block must be the one issued in the DEVICE_SRP_AUTH step.
        if (srp::isZeroModN(u) || secretBlock != state.secretBlock)
            return Error { kNotAuthorized, kIncorrect };
        const QByteArray key
            = srp::authenticationKey(srp::serverS(state.srpA, device->verifier, u, state.srpb), u);
        // The device claim is bound to the device group key and device key, which serve as the
        // pool name and user name of the device verifier.
        if (!signatureMatches(key, device->groupKey, device->key, secretBlock, canonical))
            return Error { kNotAuthorized, kIncorrect };
        // signInResult reuses the known device, so no new device metadata is returned.
        return QJsonObject { { "AuthenticationResult", signInResult(*user, deviceKey) },
            { "ChallengeParameters", QJsonObject() } };
    }

    if (challenge == QLatin1String("SMS_MFA") || challenge == QLatin1String("SOFTWARE_TOKEN_MFA")) {
        // Both code challenges respect the lock and count wrong codes toward it.
        if (auto e = checkLock(*user))
            return *e;
    }
    if (challenge == QLatin1String("SMS_MFA")) {
        const QString code = responses.value("SMS_MFA_CODE").toString();
        if (code.isEmpty())
            return Error { kInvalidParameter, "Missing required parameter SMS_MFA_CODE" };
        // An expired code is refused before comparison and does not count as a failure.
        if (it->codeExpires <= now)
            return Error { "ExpiredCodeException", kCodeExpired };
        // A wrong code leaves the session in place, so the user can retry until it expires; each
        // miss counts toward the lock.
        if (code != it->smsCode) {
            if (auto e = countFailure(*user))
                return *e;
            return Error { "CodeMismatchException", kMfaMismatch };
        }
    } else if (challenge == QLatin1String("SOFTWARE_TOKEN_MFA")) {
        const QString code = responses.value("SOFTWARE_TOKEN_MFA_CODE").toString();
        if (code.isEmpty())
            return Error { kInvalidParameter, "Missing required parameter SOFTWARE_TOKEN_MFA_CODE" };
        const qint64 step = crypto::totpStep(now);
        qint64 matched = -1;
        // Accepts the current step and one on either side. If several match, the later step is
        // kept.
        for (qint64 s = step - 1; s <= step + 1; ++s)
            if (!user->totpSecret.isEmpty() && crypto::totpCode(user->totpSecret, s) == code)
                matched = s;
        if (matched < 0) {
            if (auto e = countFailure(*user))
                return *e;
            return Error { "CodeMismatchException", kMfaMismatch };
        }
        // A code from a step already used, or an earlier one, is refused, so each code signs in
        // once.
        if (matched <= user->lastTotpStep)
            return Error { "ExpiredCodeException", "Your software token has already been used once." };
        user->lastTotpStep = matched;
    } else {
        const QString password = responses.value("NEW_PASSWORD").toString();
        if (password.isEmpty())
            return Error { kInvalidParameter, "Missing required parameter NEW_PASSWORD" };
        // The pattern check looks at the response object, so the field is named
        // challengeResponses.NEW_PASSWORD.
        Checks passwordCheck(responses);
        passwordCheck.password("NEW_PASSWORD", "challengeResponses.NEW_PASSWORD");
        if (passwordCheck.failed())
            return Error { kInvalidParameter, passwordCheck.message() };
        if (auto e = checkPasswordPolicy(password))
            return *e;
        // A required attribute is missing only if the account lacks it and the response does not
        // supply it. Two missing give "email and name".
        QStringList missing;
        for (const QString &name : m_settings.requiredAttributes)
            if (user->attribute(name).isEmpty()
                && responses.value(QStringLiteral("userAttributes.") + name).toString().isEmpty())
                missing << name;
        if (!missing.isEmpty())
            return Error { kInvalidParameter,
                QStringLiteral("Invalid attributes given, %1 is missing").arg(missing.join(" and ")) };
        // Protected names are refused before any attribute is written, so a rejected response
        // changes nothing.
        for (auto r = responses.begin(); r != responses.end(); ++r) {
            if (!r.key().startsWith(QLatin1String("userAttributes.")))
                continue;
            // Drops the 15-character "userAttributes." prefix, so "userAttributes.name" writes
            // "name".
            const QString name = r.key().mid(15);
            if (name == QLatin1String("sub") || name.endsWith(QLatin1String("_verified")))
                return Error { kNotAuthorized, "A client attempted to write unauthorized attribute" };
        }
        for (auto r = responses.begin(); r != responses.end(); ++r)
            if (r.key().startsWith(QLatin1String("userAttributes.")))
                user->setAttribute(r.key().mid(15), r.value().toString());
        // The new password also clears fixturePasswordValid, and the account leaves
        // FORCE_CHANGE_PASSWORD.
        setPassword(*user, password);
        user->status = QStringLiteral("CONFIRMED");
        m_sessions.erase(it);
        QJsonObject reply;
        // Runs the primary-auth decision again, so MFA or a remembered device can follow the
        // password change.
        if (auto e = afterPrimaryAuth(*user, reply, deviceKey))
            return *e;
        return reply;
    }
    // Only a correct code consumes the session.
    m_sessions.erase(it);
    return QJsonObject { { "AuthenticationResult", signInResult(*user, deviceKey) },
        { "ChallengeParameters", QJsonObject() } };
}

// ---------------------------------------------------------------- signed-in user

IdentityPool::Result IdentityPool::getUser(const QJsonObject &request)
{
    auto found = userFromAccessToken(request);
    if (auto *e = std::get_if<Error>(&found))
        return *e;
    const User &user = *std::get<User *>(found);
    QJsonArray attributes;
    for (const auto &a : user.attributes)
        attributes.append(QJsonObject { { "Name", a.first }, { "Value", a.second } });
    // Attributes come in stored order, sub included.
    QJsonObject reply { { "Username", user.userName }, { "UserAttributes", attributes } };
    QJsonArray settings;
    // SMS is also listed in the older MFAOptions form.
    if (user.smsEnabled) {
        settings.append("SMS_MFA");
        reply.insert("MFAOptions",
            QJsonArray { QJsonObject { { "DeliveryMedium", "SMS" }, { "AttributeName", "phone_number" } } });
    }
    if (user.totpEnabled)
        settings.append("SOFTWARE_TOKEN_MFA");
    if (!settings.isEmpty())
        reply.insert("UserMFASettingList", settings);
    // SMS is checked first, though setUserMfaPreference keeps only one preferred at a time.
    if (user.smsEnabled && user.smsPreferred)
        reply.insert("PreferredMfaSetting", "SMS_MFA");
    else if (user.totpEnabled && user.totpPreferred)
        reply.insert("PreferredMfaSetting", "SOFTWARE_TOKEN_MFA");
    return reply;
}

IdentityPool::Result IdentityPool::setUserMfaPreference(const QJsonObject &request)
{
    auto found = userFromAccessToken(request);
    if (auto *e = std::get_if<Error>(&found))
        return *e;
    User &user = *std::get<User *>(found);
    // A settings member counts only when it is an object. A missing one leaves that factor
    // unchanged.
    const bool hasSms = request.value("SMSMfaSettings").isObject();
    const bool hasTotp = request.value("SoftwareTokenMfaSettings").isObject();
    const QJsonObject sms = request.value("SMSMfaSettings").toObject();
    const QJsonObject totp = request.value("SoftwareTokenMfaSettings").toObject();
    const bool smsEnabled = jsonBool(sms.value("Enabled"));
    const bool totpEnabled = jsonBool(totp.value("Enabled"));
    const bool smsPreferred = jsonBool(sms.value("PreferredMfa"));
    const bool totpPreferred = jsonBool(totp.value("PreferredMfa"));
    // All checks run before any change, so a refused request leaves the account as it was.
    if (hasSms && smsEnabled
        && (user.attribute("phone_number").isEmpty()
            || user.attribute("phone_number_verified") != QLatin1String("true")))
        return Error { kInvalidParameter, "User does not have delivery config set to turn on SMS_MFA" };
    if (hasTotp && totpEnabled && user.totpSecret.isEmpty())
        return Error { kInvalidParameter, "User has not set up software token mfa" };
    // Refused only when both are sent preferring; preferring one clears the other below.
    if (hasSms && hasTotp && smsPreferred && totpPreferred)
        return Error { kInvalidParameter, "Only one MFA type can be preferred" };
    if (hasSms) {
        user.smsEnabled = smsEnabled;
        // A disabled factor cannot stay preferred.
        user.smsPreferred = smsEnabled && smsPreferred;
        if (user.smsPreferred)
            user.totpPreferred = false;
    }
    if (hasTotp) {
        user.totpEnabled = totpEnabled;
        user.totpPreferred = totpEnabled && totpPreferred;
        if (user.totpPreferred)
            user.smsPreferred = false;
    }
    return QJsonObject();
}

IdentityPool::Result IdentityPool::associateSoftwareToken(const QJsonObject &request)
{
    // A Session-only request, as during sign-in, is refused as an expired session.
    if (!request.contains("AccessToken") && request.contains("Session"))
        return Error { kNotAuthorized, kSessionExpired };
    auto found = userFromAccessToken(request);
    if (auto *e = std::get_if<Error>(&found))
        return *e;
    User &user = *std::get<User *>(found);
    // The new secret waits until verifySoftwareToken accepts a code for it. A second call replaces
    // it, so only the latest secret can be verified.
    user.pendingTotpSecret = crypto::randomBytes(32);
    return QJsonObject { { "SecretCode", crypto::base32Encode(user.pendingTotpSecret) } };
}

IdentityPool::Result IdentityPool::verifySoftwareToken(const QJsonObject &request)
{
    Checks checks(request);
    const QString code = checks.required("UserCode", "userCode");
    // The pattern runs only when the code is present, so a missing code gives one violation.
    if (!checks.failed())
        checks.pattern(code, "userCode", "[0-9]{6}", false);
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    auto found = userFromAccessToken(request);
    if (auto *e = std::get_if<Error>(&found))
        return *e;
    User &user = *std::get<User *>(found);
    if (user.pendingTotpSecret.isEmpty())
        return Error { kInvalidParameter, "User has not set up software token mfa" };
    // Same window as sign-in: the current step and one on either side.
    const qint64 step = crypto::totpStep(nowSeconds());
    for (qint64 s = step - 1; s <= step + 1; ++s) {
        if (crypto::totpCode(user.pendingTotpSecret, s) == code) {
            // The secret becomes active, but TOTP is enabled only through SetUserMFAPreference.
            user.totpSecret = user.pendingTotpSecret;
            user.pendingTotpSecret.clear();
            // Marks this step used, so the same code cannot also sign in.
            user.lastTotpStep = s;
            return QJsonObject { { "Status", "SUCCESS" } };
        }
    }
    return Error { "EnableSoftwareTokenMFAException", "Code mismatch and fail enable Software Token MFA" };
}

IdentityPool::Result IdentityPool::changePassword(const QJsonObject &request)
{
    Checks checks(request);
    // Missing members and pattern failures are reported together, before the token is checked.
    checks.required("PreviousPassword", "previousPassword");
    checks.required("ProposedPassword", "proposedPassword");
    checks.password("PreviousPassword", "previousPassword");
    checks.password("ProposedPassword", "proposedPassword");
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    auto found = userFromAccessToken(request);
    if (auto *e = std::get_if<Error>(&found))
        return *e;
    User &user = *std::get<User *>(found);
    // Recomputes the verifier with the stored salt and compares in constant time. Wrong old
    // passwords do not count toward the lock.
    const QByteArray verifier = srp::computeVerifier(
        srp::computeX(user.salt, m_poolName, user.userName, request.value("PreviousPassword").toString()));
    if (!crypto::constantTimeEquals(verifier, user.verifier))
        return Error { kNotAuthorized, kIncorrect };
    const QString proposed = request.value("ProposedPassword").toString();
    if (auto e = checkPasswordPolicy(proposed))
        return *e;
    // setPassword draws a new salt and clears fixturePasswordValid.
    setPassword(user, proposed);
    return QJsonObject();
}

IdentityPool::Result IdentityPool::updateUserAttributes(const QJsonObject &request)
{
    // A missing or non-array list is refused before the token is checked.
    if (!request.value("UserAttributes").isArray())
        return Error { kInvalidParameter,
            validationMessage({ QStringLiteral(
                "Value null at 'userAttributes' failed to satisfy constraint: Member must not be null") }) };
    auto found = userFromAccessToken(request);
    if (auto *e = std::get_if<Error>(&found))
        return *e;
    User &user = *std::get<User *>(found);
    // Standard attributes a user may write; any "custom:" name is also allowed.
    static const QStringList writable { "email", "phone_number", "name", "given_name", "family_name",
        "locale", "zoneinfo" };
    const QJsonArray attributes = request.value("UserAttributes").toArray();
    // Validate everything first: a rejected request changes nothing.
    for (const QJsonValue &v : attributes) {
        const QString name = v.toObject().value("Name").toString();
        const QString value = v.toObject().value("Value").toString();
        if (name == QLatin1String("sub") || name.endsWith(QLatin1String("_verified"))
            || name.startsWith(QLatin1String("cognito:")))
            return Error { kNotAuthorized, "A client attempted to write unauthorized attribute" };
        if (!writable.contains(name) && !name.startsWith(QLatin1String("custom:")))
            return Error { kInvalidParameter,
                QStringLiteral("user.%1: Attribute does not exist in the schema.").arg(name) };
        // A '+' and a leading digit 1–9, then 4 to 14 digits: "+15551234567" passes, "+0123" does
        // not.
        if (name == QLatin1String("phone_number")
            && !QRegularExpression(QStringLiteral("\\A\\+[1-9][0-9]{4,14}\\z")).match(value).hasMatch())
            return Error { kInvalidParameter, "Invalid phone number format." };
        // Exactly one '@' with no whitespace on either side.
        if (name == QLatin1String("email")
            && !QRegularExpression(QStringLiteral("\\A[^@\\s]+@[^@\\s]+\\z")).match(value).hasMatch())
            return Error { kInvalidParameter, "Invalid email address format." };
    }
    QJsonArray deliveries;
    for (const QJsonValue &v : attributes) {
        const QString name = v.toObject().value("Name").toString();
        const QString value = v.toObject().value("Value").toString();
        // Codes and verified flags react only to real changes; resending the same value does
        // nothing more.
        const bool changed = user.attribute(name) != value;
        user.setAttribute(name, value);
        // A new phone number must be verified again before SMS MFA can be turned on.
        if (changed && name == QLatin1String("phone_number"))
            user.setAttribute(QStringLiteral("phone_number_verified"), QStringLiteral("false"));
        if (changed && name == QLatin1String("email")) {
            // E-mail addresses are verified automatically: a code goes to the new address.
            user.setAttribute(QStringLiteral("email_verified"), QStringLiteral("false"));
            // Sent to the new address and stored under "verify:email", replacing any earlier code.
            const QString code = newCode();
            user.codes.insert(QStringLiteral("verify:email"), { code, nowSeconds() + kVerifyCodeLifetime });
            deliver(value, QStringLiteral("email"), QStringLiteral("verify"),
                QStringLiteral("Your verification code is %1. ").arg(code), code);
            deliveries.append(deliveryDetails(user, QStringLiteral("email")));
        }
    }
    QJsonObject reply;
    if (!deliveries.isEmpty())
        reply.insert("CodeDeliveryDetailsList", deliveries);
    return reply;
}

IdentityPool::Result IdentityPool::getUserAttributeVerificationCode(const QJsonObject &request)
{
    Checks checks(request);
    const QString attribute = checks.required("AttributeName", "attributeName");
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    auto found = userFromAccessToken(request);
    if (auto *e = std::get_if<Error>(&found))
        return *e;
    User &user = *std::get<User *>(found);
    // Only the two attributes with a delivery channel can be verified.
    if (attribute != QLatin1String("phone_number") && attribute != QLatin1String("email"))
        return Error { kInvalidParameter, QStringLiteral("Invalid attribute name %1").arg(attribute) };
    const QString to = user.attribute(attribute);
    if (to.isEmpty())
        return Error { kInvalidParameter,
            QStringLiteral("Attribute %1 is not set for the user").arg(attribute) };
    const QString code = newCode();
    // Replaces any earlier code for this attribute, with a one-day lifetime.
    user.codes.insert(QStringLiteral("verify:") + attribute, { code, nowSeconds() + kVerifyCodeLifetime });
    deliver(to, attribute == QLatin1String("phone_number") ? QStringLiteral("sms") : QStringLiteral("email"),
        QStringLiteral("verify"), QStringLiteral("Your verification code is %1. ").arg(code), code);
    return QJsonObject { { "CodeDeliveryDetails", deliveryDetails(user, attribute) } };
}

IdentityPool::Result IdentityPool::verifyUserAttribute(const QJsonObject &request)
{
    Checks checks(request);
    const QString attribute = checks.required("AttributeName", "attributeName");
    const QString code = checks.required("Code", "code");
    // The pattern is skipped when the code is missing, so that case gives one violation.
    if (!code.isNull())
        checks.pattern(code, "code", "[\\S]+", false);
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    auto found = userFromAccessToken(request);
    if (auto *e = std::get_if<Error>(&found))
        return *e;
    User &user = *std::get<User *>(found);
    const QString key = QStringLiteral("verify:") + attribute;
    // Any attribute name is accepted; one without a pending code answers as a code mismatch.
    auto it = user.codes.find(key);
    if (it == user.codes.end())
        return Error { "CodeMismatchException", kCodeMismatch };
    // An expired or wrong code stays stored; only a correct one is consumed.
    if (it->expires <= nowSeconds())
        return Error { "ExpiredCodeException", kCodeExpired };
    if (it->code != code)
        return Error { "CodeMismatchException", kCodeMismatch };
    user.codes.erase(it);
    // Sets "<attribute>_verified", e.g. phone_number_verified, which SMS MFA requires.
    user.setAttribute(attribute + QStringLiteral("_verified"), QStringLiteral("true"));
    return QJsonObject();
}

IdentityPool::Result IdentityPool::globalSignOut(const QJsonObject &request)
{
    auto found = userFromAccessToken(request);
    if (auto *e = std::get_if<Error>(&found))
        return *e;
    const User &user = *std::get<User *>(found);
    // Revokes every refresh record of the user and their origins. Access tokens from those
    // sign-ins then fail in userFromAccessToken, whatever the revocation setting.
    for (auto it = m_refresh.begin(); it != m_refresh.end(); ++it) {
        if (it->userName == user.userName) {
            it->revoked = true;
            m_revokedOrigins.insert(it->originJti);
        }
    }
    return QJsonObject();
}

IdentityPool::Result IdentityPool::revokeToken(const QJsonObject &request)
{
    Checks checks(request);
    const QString token = checks.required("Token", "token");
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    VANTRA_CHECK_CLIENT(request);
    // Revocation needs the tokenRevocation setting; global sign-out does not.
    if (!m_settings.tokenRevocation)
        return Error { "UnsupportedOperationException",
            "Exception that is thrown when you attempt to perform an operation that isn't enabled for the "
            "user pool client." };
    // A token with exactly two dots has the shape of a JWT and is refused as the wrong type.
    if (token.count(QLatin1Char('.')) == 2)
        return Error { "UnsupportedTokenTypeException", "Unsupported token type" };
    // An unknown token succeeds silently, so a client cannot probe which tokens exist.
    auto it = m_refresh.find(crypto::sha256(token.toLatin1()));
    if (it != m_refresh.end()) {
        it->revoked = true;
        // Revoking the origin also ends every access and ID token issued from that sign-in.
        m_revokedOrigins.insert(it->originJti);
    }
    return QJsonObject();
}

// ---------------------------------------------------------------- devices

namespace {
QJsonObject deviceJson(const QString &key, const QString &name, bool remembered, qint64 created,
    qint64 modified, qint64 lastAuthenticated)
{
    // Every device reports device_status "valid". The remembered status comes from the flag, and
    // device_name only when one is set.
    QJsonArray attributes { QJsonObject { { "Name", "device_status" }, { "Value", "valid" } },
        QJsonObject { { "Name", "dev:device_remembered_status" },
            { "Value", remembered ? "remembered" : "not_remembered" } } };
    if (!name.isEmpty())
        attributes.append(QJsonObject { { "Name", "device_name" }, { "Value", name } });
    return { { "DeviceKey", key }, { "DeviceAttributes", attributes }, { "DeviceCreateDate", created },
        { "DeviceLastModifiedDate", modified }, { "DeviceLastAuthenticatedDate", lastAuthenticated } };
}
} // namespace

std::variant<IdentityPool::Device *, IdentityPool::Error> IdentityPool::requestedDevice(
    const QJsonObject &request, bool confirmedOnly)
{
    Checks checks(request);
    // The key is validated before the access token, so a missing key is reported first.
    const QString key = checks.required("DeviceKey", "deviceKey");
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    auto found = userFromAccessToken(request);
    if (auto *e = std::get_if<Error>(&found))
        return *e;
    const User &user = *std::get<User *>(found);
    auto device = m_devices.find(key);
    // A device of another user answers the same as a missing one. Unconfirmed devices count as
    // missing when confirmedOnly is set.
    if (device == m_devices.end() || device->userName != user.userName
        || (confirmedOnly && !device->confirmed))
        return Error { "ResourceNotFoundException", kDeviceMissing };
    return &*device;
}

IdentityPool::Result IdentityPool::confirmDevice(const QJsonObject &request)
{
    auto requested = requestedDevice(request, false);
    if (auto *e = std::get_if<Error>(&requested))
        return *e;
    Device *device = std::get<Device *>(requested);
    // The verifier and salt arrive as Base64 and are stored as bytes. Device SRP later checks
    // claims against them.
    const QJsonObject config = request.value("DeviceSecretVerifierConfig").toObject();
    const QByteArray verifier
        = QByteArray::fromBase64(config.value("PasswordVerifier").toString().toLatin1());
    const QByteArray salt = QByteArray::fromBase64(config.value("Salt").toString().toLatin1());
    // Undecodable or empty values are refused before the device changes.
    if (verifier.isEmpty() || salt.isEmpty())
        return Error { kInvalidParameter, "Invalid device secret verifier config" };
    device->verifier = verifier;
    device->salt = salt;
    device->name = request.value("DeviceName").toString();
    device->confirmed = true;
    // With optIn the device stays unremembered, and the reply tells the client to ask the user.
    const bool optIn = m_settings.deviceTracking == QLatin1String("optIn");
    device->remembered = !optIn;
    device->modified = nowSeconds();
    return QJsonObject { { "UserConfirmationNecessary", optIn } };
}

IdentityPool::Result IdentityPool::updateDeviceStatus(const QJsonObject &request)
{
    // The status is validated before the access token.
    const QString status = request.value("DeviceRememberedStatus").toString();
    if (status != QLatin1String("remembered") && status != QLatin1String("not_remembered"))
        return Error { kInvalidParameter,
            validationMessage({ QStringLiteral("Value '%1' at 'deviceRememberedStatus' failed to satisfy "
                                               "constraint: Member must satisfy enum value set: "
                                               "[remembered, not_remembered]")
                                    .arg(status) }) };
    auto requested = requestedDevice(request, true);
    if (auto *e = std::get_if<Error>(&requested))
        return *e;
    Device *device = std::get<Device *>(requested);
    // Only remembered devices replace MFA in afterPrimaryAuth.
    device->remembered = status == QLatin1String("remembered");
    device->modified = nowSeconds();
    return QJsonObject();
}

IdentityPool::Result IdentityPool::forgetDevice(const QJsonObject &request)
{
    // Unconfirmed devices can be forgotten too.
    auto requested = requestedDevice(request, false);
    if (auto *e = std::get_if<Error>(&requested))
        return *e;
    const QString key = std::get<Device *>(requested)->key; // a copy: the entry goes
    m_devices.remove(key);
    return QJsonObject();
}

IdentityPool::Result IdentityPool::listDevices(const QJsonObject &request)
{
    auto found = userFromAccessToken(request);
    if (auto *e = std::get_if<Error>(&found))
        return *e;
    const User &user = *std::get<User *>(found);
    QJsonArray devices;
    // Only confirmed devices of the caller are listed.
    for (const Device &d : m_devices)
        if (d.userName == user.userName && d.confirmed)
            devices.append(
                deviceJson(d.key, d.name, d.remembered, d.created, d.modified, d.lastAuthenticated));
    return QJsonObject { { "Devices", devices } };
}

IdentityPool::Result IdentityPool::getDevice(const QJsonObject &request)
{
    // Unconfirmed devices are not found here.
    auto requested = requestedDevice(request, true);
    if (auto *e = std::get_if<Error>(&requested))
        return *e;
    const Device *device = std::get<Device *>(requested);
    return QJsonObject { { "Device",
        deviceJson(device->key, device->name, device->remembered, device->created, device->modified,
            device->lastAuthenticated) } };
}

// ---------------------------------------------------------------- codes for signed-out users

IdentityPool::Result IdentityPool::forgotPassword(const QJsonObject &request)
{
    // Unknown names check the client first, so a foreign client fails the same for every name.
    Checks checks(request);
    const QString userName = checks.required("Username", "username");
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    VANTRA_CHECK_CLIENT(request);
    User *user = findUser(userName);
    // With existence hiding on, an unknown name gets delivery details shaped like a real reply,
    // masking the name as given.
    if (!user) {
        if (!m_settings.preventUserExistenceErrors)
            return Error { "UserNotFoundException", kClientCombination };
        return QJsonObject { { "CodeDeliveryDetails",
            QJsonObject { { "AttributeName", "email" }, { "DeliveryMedium", "EMAIL" },
                { "Destination", maskEmail(userName) } } } };
    }
    if (!user->enabled)
        return Error { kNotAuthorized, kDisabled };
    // An account that has never set its own password cannot reset it.
    if (user->status == QLatin1String("FORCE_CHANGE_PASSWORD"))
        return Error { kNotAuthorized, "User password cannot be reset in the current state." };
    // Only the e-mail channel is used here, so only a verified e-mail allows a reset.
    if (user->attribute("email_verified") != QLatin1String("true"))
        return Error { kInvalidParameter,
            "Cannot reset password for the user as there is no registered/verified email or phone_number" };
    sendResetCode(*user);
    return QJsonObject { { "CodeDeliveryDetails", deliveryDetails(*user, QStringLiteral("email")) } };
}

IdentityPool::Result IdentityPool::confirmForgotPassword(const QJsonObject &request)
{
    Checks checks(request);
    const QString userName = checks.required("Username", "username");
    const QString code = checks.required("ConfirmationCode", "confirmationCode");
    // The password is checked for presence and pattern together with the other members.
    checks.required("Password", "password");
    if (!code.isNull())
        checks.pattern(code, "confirmationCode", "[\\S]+", false);
    checks.password("Password", "password");
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    VANTRA_CHECK_CLIENT(request);
    User *user = findUser(userName);
    // With existence hiding, an unknown name answers like a wrong code.
    if (!user)
        return m_settings.preventUserExistenceErrors ? Error { "CodeMismatchException", kCodeMismatch }
                                                     : Error { "UserNotFoundException", kClientCombination };
    auto it = user->codes.find(QStringLiteral("forgot"));
    if (it == user->codes.end())
        return Error { "CodeMismatchException", kCodeMismatch };
    if (it->expires <= nowSeconds())
        return Error { "ExpiredCodeException", kCodeExpired };
    if (it->code != code)
        return Error { "CodeMismatchException", kCodeMismatch };
    // The password policy is checked only after the code matches.
    const QString password = request.value("Password").toString();
    if (auto e = checkPasswordPolicy(password))
        return *e;
    // The code is consumed only once the new password passes, so a policy failure leaves it
    // usable.
    user->codes.erase(it);
    setPassword(*user, password);
    // Reset and forced-change accounts become confirmed; an unconfirmed account stays unconfirmed
    // and still needs its sign-up code.
    if (user->status != QLatin1String("UNCONFIRMED"))
        user->status = QStringLiteral("CONFIRMED");
    return QJsonObject();
}

IdentityPool::Result IdentityPool::confirmSignUp(const QJsonObject &request)
{
    Checks checks(request);
    const QString userName = checks.required("Username", "username");
    const QString code = checks.required("ConfirmationCode", "confirmationCode");
    if (!code.isNull())
        checks.pattern(code, "confirmationCode", "[\\S]+", false);
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    VANTRA_CHECK_CLIENT(request);
    User *user = findUser(userName);
    if (!user)
        return m_settings.preventUserExistenceErrors ? Error { "CodeMismatchException", kCodeMismatch }
                                                     : Error { "UserNotFoundException", kClientCombination };
    // Only an unconfirmed account can be confirmed; the reply names the current status.
    if (user->status != QLatin1String("UNCONFIRMED"))
        return Error { kNotAuthorized,
            QStringLiteral("User cannot be confirmed. Current status is %1").arg(user->status) };
    auto it = user->codes.find(QStringLiteral("signup"));
    if (it == user->codes.end())
        return Error { "CodeMismatchException", kCodeMismatch };
    if (it->expires <= nowSeconds())
        return Error { "ExpiredCodeException", kCodeExpired };
    if (it->code != code)
        return Error { "CodeMismatchException", kCodeMismatch };
    // The code is consumed on success only. Confirming also marks the e-mail verified.
    user->codes.erase(it);
    user->status = QStringLiteral("CONFIRMED");
    user->setAttribute(QStringLiteral("email_verified"), QStringLiteral("true"));
    return QJsonObject();
}

IdentityPool::Result IdentityPool::resendConfirmationCode(const QJsonObject &request)
{
    Checks checks(request);
    const QString userName = checks.required("Username", "username");
    if (checks.failed())
        return Error { kInvalidParameter, checks.message() };
    VANTRA_CHECK_CLIENT(request);
    User *user = findUser(userName);
    // Unknown names get the same treatment as in forgotPassword.
    if (!user) {
        if (!m_settings.preventUserExistenceErrors)
            return Error { "UserNotFoundException", kClientCombination };
        return QJsonObject { { "CodeDeliveryDetails",
            QJsonObject { { "AttributeName", "email" }, { "DeliveryMedium", "EMAIL" },
                { "Destination", maskEmail(userName) } } } };
    }
    if (user->status != QLatin1String("UNCONFIRMED"))
        return Error { kInvalidParameter, "User is already confirmed." };
    const QString code = newCode();
    // A new code replaces the earlier one, which stops working.
    user->codes.insert(QStringLiteral("signup"), { code, nowSeconds() + kSignUpCodeLifetime });
    deliver(user->attribute("email"), QStringLiteral("email"), QStringLiteral("signup"),
        QStringLiteral("Your confirmation code is %1").arg(code), code);
    return QJsonObject { { "CodeDeliveryDetails", deliveryDetails(*user, QStringLiteral("email")) } };
}

// ---------------------------------------------------------------- demo and admin

QString IdentityPool::currentTotpCode(const QString &userName) const
{
    // Works with either name form; an account without a secret gets an empty code.
    const User *user = findUser(userName);
    if (!user || user->totpSecret.isEmpty())
        return {};
    // The next code the pool will still accept: a code already used in this step would be refused.
    const qint64 step = crypto::totpStep(nowSeconds());
    // Tries the current step, then the next, skipping any at or before the last used step. With
    // step 100 and lastTotpStep 100 it returns the code for 101; if both are used it returns
    // empty.
    for (qint64 s = step; s <= step + 1; ++s) {
        if (s > user->lastTotpStep) {
            const QString code = crypto::totpCode(user->totpSecret, s);
            recordSecret("code", code);
            return code;
        }
    }
    return {};
}

QJsonArray IdentityPool::outbox() const
{
    // A copy, so callers cannot change the pool's outbox.
    return m_outbox;
}

QStringList IdentityPool::credentialLines() const
{
    QStringList lines;
    for (const auto &f : kFixtures) {
        // Found by e-mail, so this works under opaque names too; a fixture missing from loaded
        // state is skipped.
        const User *user = findUser(QString::fromLatin1(f.email));
        if (!user)
            continue;
        // A changed password shows as "<changed>" instead of the seeded one.
        QString line = QStringLiteral("%1  password %2  (%3")
                           .arg(userEmail(*user),
                               user->fixturePasswordValid ? QString::fromLatin1(f.password)
                                                          : QStringLiteral("<changed>"),
                               QString::fromLatin1(f.description));
        if (!user->attribute("phone_number").isEmpty())
            line += QStringLiteral(", phone ") + user->attribute("phone_number");
        if (!user->totpSecret.isEmpty())
            line += QStringLiteral(", TOTP secret ") + crypto::base32Encode(user->totpSecret);
        // Pending codes are shown only while the account still needs them.
        if (user->status == QLatin1String("UNCONFIRMED") && user->codes.contains(QStringLiteral("signup")))
            line += QStringLiteral(", confirmation code ") + user->codes.value(QStringLiteral("signup")).code;
        if (user->status == QLatin1String("RESET_REQUIRED") && user->codes.contains(QStringLiteral("forgot")))
            line += QStringLiteral(", reset code ") + user->codes.value(QStringLiteral("forgot")).code;
        lines << line + QLatin1Char(')');
    }
    // The stress accounts are summed up in one range line rather than one line each.
    if (m_config.profile == QLatin1String("stress"))
        lines << QStringLiteral("stress001@vantra.test ... stress%1@vantra.test  password %2")
                     .arg(kStressUsers, 3, 10, QLatin1Char('0'))
                     .arg(QString::fromLatin1(kStressPassword));
    return lines;
}

IdpReply IdentityPool::handleAdmin(const QByteArray &method, const QString &subPath, const QByteArray &body)
{
    // The query string is dropped, then each path segment is percent-decoded, so "users/a%40b"
    // names the account "a@b".
    const QString path = subPath.section(QLatin1Char('?'), 0, 0);
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString &p : parts)
        p = QUrl::fromPercentEncoding(p.toUtf8());
    const QString head = parts.value(0);
    // A body that is not a JSON object gives an empty args object.
    const QJsonObject args = QJsonDocument::fromJson(body).object();
    const bool get = method == "GET", post = method == "POST", del = method == "DELETE";
    // Every successful admin reply saves state first. An array value is sent as an array, anything
    // else as an object; the default is {"ok":true}.
    auto ok = [this](const QJsonValue &v = QJsonObject { { "ok", true } }) {
        save();
        return v.isArray() ? jsonReply(200, QJsonDocument(v.toArray()))
                           : jsonReply(200, QJsonDocument(v.toObject()));
    };
    auto userArg = [&]() -> User * {
        // The user comes from the second path segment, or from the body's "user" member when there
        // is none.
        return findUser(parts.size() > 1 ? parts.at(1) : args.value("user").toString());
    };

    if (head == QLatin1String("outbox")) {
        if (del) {
            m_outbox = QJsonArray();
            return ok();
        }
        if (!get)
            return adminError(405, "GET or DELETE");
        if (parts.size() < 2)
            return ok(m_outbox);
        QJsonArray filtered;
        for (const QJsonValue &m : m_outbox)
            if (m.toObject().value("to").toString().compare(parts.at(1), Qt::CaseInsensitive) == 0)
                filtered.append(m);
        return ok(filtered);
    }
    if (head == QLatin1String("requests")) {
        if (del) {
            m_requestLog = QJsonArray();
            return ok();
        }
        return get ? ok(m_requestLog) : adminError(405, "GET or DELETE");
    }
    if (head == QLatin1String("reset")) {
        if (!post)
            return adminError(405, "POST");
        // A full reset reseeds fixtures and settings from the configuration.
        resetState();
        return ok();
    }
    if (head == QLatin1String("lifetimes")) {
        if (post) {
            for (auto [name, field] : { std::pair { "idToken", &m_idTokenLifetime },
                     std::pair { "accessToken", &m_accessTokenLifetime },
                     std::pair { "refreshToken", &m_refreshTokenLifetime },
                     std::pair { "session", &m_sessionLifetime } }) {
                // Only numeric members are read, and each must be positive. A bad one stops the
                // update, but lifetimes set before it stay set.
                if (args.value(name).isDouble()) {
                    if (args.value(name).toInteger() <= 0)
                        return adminError(400, QStringLiteral("%1 must be positive").arg(name));
                    *field = args.value(name).toInteger();
                }
            }
        } else if (!get) {
            return adminError(405, "GET or POST");
        }
        return ok(QJsonObject { { "idToken", m_idTokenLifetime }, { "accessToken", m_accessTokenLifetime },
            { "refreshToken", m_refreshTokenLifetime }, { "session", m_sessionLifetime } });
    }
    if (head == QLatin1String("ratelimit")) {
        if (del) {
            m_rateLimits.clear();
            return ok();
        }
        if (!post)
            return adminError(405, "POST or DELETE");
        // The type defaults to TooManyRequestsException, count to 1 and operation to the wildcard
        // "*".
        const QString type = args.value("type").toString(QStringLiteral("TooManyRequestsException"));
        if (type != QLatin1String("TooManyRequestsException")
            && type != QLatin1String("LimitExceededException"))
            return adminError(400, "type must be TooManyRequestsException or LimitExceededException");
        const int count = args.value("count").toInt(1);
        const QString operation = args.value("operation").toString(QStringLiteral("*"));
        // A count of zero or less removes that limit; a positive count replaces any existing one.
        if (count <= 0)
            m_rateLimits.remove(operation);
        else
            m_rateLimits.insert(operation, { count, type });
        return ok();
    }
    if (head == QLatin1String("settings")) {
        if (post) {
            // The body is parsed again because args hides whether the body was an object at all.
            if (!QJsonDocument::fromJson(body).isObject())
                return adminError(400, "a JSON object of settings");
            if (auto e = applySettings(args))
                return adminError(400, *e);
        } else if (!get) {
            return adminError(405, "GET or POST");
        }
        return ok(settings());
    }
    if (head == QLatin1String("users") && parts.size() == 1) {
        if (!get)
            return adminError(405, "GET");
        QJsonArray users;
        QList<const User *> sorted;
        for (const User &u : m_users)
            sorted.append(&u);
        // Sorted by e-mail, so the list order is stable across runs and naming modes.
        std::sort(sorted.begin(), sorted.end(),
            [this](const User *a, const User *b) { return userEmail(*a) < userEmail(*b); });
        for (const User *user : sorted) {
            const User &u = *user;
            QJsonArray mfa;
            if (u.smsEnabled)
                mfa.append("SMS_MFA");
            if (u.totpEnabled)
                mfa.append("SOFTWARE_TOKEN_MFA");
            users.append(QJsonObject { { "user", userEmail(u) }, { "username", u.userName }, { "sub", u.sub },
                { "status", u.status }, { "locked", u.lockedUntil > nowSeconds() }, { "enabled", u.enabled },
                { "mfa", mfa }, { "phone_number", u.attribute("phone_number") },
                { "phone_number_verified", u.attribute("phone_number_verified") == QLatin1String("true") } });
        }
        return ok(users);
    }

    User *user = nullptr;
    // users and totp take the user from the path or body; tokens and codes take it from the body
    // only.
    if (head == QLatin1String("users") || head == QLatin1String("totp"))
        user = userArg();
    else if (head == QLatin1String("tokens") || head == QLatin1String("codes"))
        user = findUser(args.value("user").toString());
    else
        return adminError(404, QStringLiteral("unknown admin path %1").arg(path));
    if (!user)
        return adminError(404, "unknown user");
    if (head == QLatin1String("users")) {
        if (!post)
            return adminError(405, "POST");
        static const QStringList statuses { "CONFIRMED", "UNCONFIRMED", "FORCE_CHANGE_PASSWORD",
            "RESET_REQUIRED" };
        if (args.contains("status")) {
            if (!statuses.contains(args.value("status").toString()))
                return adminError(400, "unknown status");
            // A reset code is sent only on the move into RESET_REQUIRED, not when the status is
            // set again.
            const bool toReset = args.value("status").toString() == QLatin1String("RESET_REQUIRED")
                && user->status != QLatin1String("RESET_REQUIRED");
            user->status = args.value("status").toString();
            if (toReset)
                sendResetCode(*user);
        }
        if (args.contains("enabled"))
            user->enabled = args.value("enabled").toBool();
        return ok(QJsonObject { { "user", userEmail(*user) }, { "username", user->userName },
            { "status", user->status }, { "enabled", user->enabled } });
    }
    if (head == QLatin1String("totp")) {
        if (!get)
            return adminError(405, "GET");
        if (user->totpSecret.isEmpty())
            return adminError(404, "no software token registered");
        // The code is the next one the pool would accept, as from currentTotpCode.
        return ok(QJsonObject { { "user", userEmail(*user) }, { "code", currentTotpCode(user->userName) },
            { "secret", crypto::base32Encode(user->totpSecret) } });
    }
    if (head == QLatin1String("tokens") && post
        && (parts.value(1) == QLatin1String("expire") || parts.value(1) == QLatin1String("revoke"))) {
        const bool revoke = parts.value(1) == QLatin1String("revoke");
        // Revoking also ends the access tokens unless accessTokens is false.
        const bool accessToo = args.value("accessTokens").toBool(true);
        int count = 0;
        for (auto it = m_refresh.begin(); it != m_refresh.end(); ++it) {
            if (it->userName != user->userName)
                continue;
            ++count;
            if (revoke) {
                it->revoked = true;
                if (accessToo)
                    m_revokedOrigins.insert(it->originJti);
            } else {
                // Expiring moves the expiry to a second ago but never later than it already was.
                it->expires = qMin(it->expires, nowSeconds() - 1);
            }
        }
        return ok(QJsonObject { { "refreshTokens", count } });
    }
    if (head == QLatin1String("codes") && post && parts.value(1) == QLatin1String("expire")) {
        const qint64 past = nowSeconds() - 1;
        // Every pending code of the user expires, and so do SMS codes in that user's open
        // sessions.
        for (Code &c : user->codes)
            c.expires = past;
        for (AuthSession &s : m_sessions)
            if (s.userName == user->userName)
                s.codeExpires = past;
        return ok();
    }
    return adminError(404, QStringLiteral("unknown admin path %1").arg(path));
}

} // namespace devstack
