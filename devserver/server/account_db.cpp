/*
 * Owns one named Qt connection to a SQLite file and prepares its schema. The constructor merely
 * picks the name; open registers the connection, sets it up and creates the tables, after which
 * database() hands out handles to it and the settings calls work. The destructor closes and
 * unregisters it. Qt ties a connection to the thread that created it, so open and later use belong
 * on the same thread.
 */
#include "devserver/server/account_db.h"

#include "devserver/core/sql.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <atomic>

namespace velora::devserver {

namespace {
// Qt keeps connections in one registry for the whole process, and adding a name twice replaces the
// older connection. Counting gives each object its own name, starting with velora_accounts_1.
std::atomic<int> dbCounter{0};

const QStringList& schema() {
    // Run in order on each open, with tables ahead of their indexes. IF NOT EXISTS keeps existing
    // data, but it also means that a column added here does not reach a file that already has the
    // table. NOCASE makes usernames and enterprise codes unique regardless of ASCII case, so
    // "Velora01" collides with "velora01".
    static const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS accounts ("
                       "id INTEGER PRIMARY KEY, phone TEXT NOT NULL UNIQUE, "
                       "username TEXT NOT NULL UNIQUE COLLATE NOCASE, nickname TEXT NOT NULL DEFAULT '', "
                       "avatar TEXT NOT NULL DEFAULT '', gender INTEGER NOT NULL DEFAULT 0, "
                       "password_hash TEXT NOT NULL DEFAULT '', register_source TEXT NOT NULL DEFAULT 'APP', "
                       "username_updates INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL, "
                       "last_login_at INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS auth_sessions ("
                       "token_hash TEXT PRIMARY KEY, account_id INTEGER NOT NULL, "
                       "created_at INTEGER NOT NULL, expires_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS auth_sessions_account ON auth_sessions(account_id)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS enterprise_codes ("
                       "id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE COLLATE NOCASE, "
                       "name TEXT NOT NULL DEFAULT '', status TEXT NOT NULL DEFAULT 'ACTIVE', "
                       "start_time INTEGER NOT NULL, expire_time INTEGER NOT NULL DEFAULT 0, "
                       "max_user_count INTEGER NOT NULL, created_at INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS enterprise_bindings ("
                       "id INTEGER PRIMARY KEY, code_id INTEGER NOT NULL, account_id INTEGER NOT NULL, "
                       "role TEXT NOT NULL, status TEXT NOT NULL, bind_time INTEGER NOT NULL, "
                       "replaced_time INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS enterprise_bindings_account ON enterprise_bindings(account_id, status)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS enterprise_bindings_code ON enterprise_bindings(code_id, status)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS notices ("
                       "id INTEGER PRIMARY KEY, title TEXT NOT NULL, content TEXT NOT NULL, type TEXT NOT NULL, "
                       "created_at INTEGER NOT NULL, is_top INTEGER NOT NULL DEFAULT 0, url TEXT, cover_url TEXT, "
                       "article_url TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS service_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL)"),
    };
    return statements;
}
}  // namespace

AccountDb::AccountDb() : connection_(QStringLiteral("velora_accounts_") + QString::number(++dbCounter)) {}

AccountDb::~AccountDb() {
    {
        // The inner block destroys this handle before removeDatabase, which Qt requires to find no
        // handle in use. Code that keeps a copy from database() must let go of it before this
        // object dies. The false argument stops Qt from opening a closed connection just to close
        // it.
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isOpen()) db.close();
    }
    if (QSqlDatabase::contains(connection_)) QSqlDatabase::removeDatabase(connection_);
}

std::optional<QString> AccountDb::open(const QString& file) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setDatabaseName(file);
    if (!db.open()) return QStringLiteral("cannot open %1: %2").arg(file, db.lastError().text());
    // Done after opening because SQLite creates the file then; an in-memory database has no file
    // to restrict.
    if (file != QLatin1String(":memory:"))
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    // As in the chat core's store: commits outlive the process without a wait for the disk each.
    pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    // Stops at the first statement that fails. The connection stays registered in that case, and
    // the destructor removes it.
    for (const QString& statement : schema()) {
        if (!Sql::exec(db, statement)) return QStringLiteral("cannot prepare the tables of %1").arg(file);
    }
    return std::nullopt;
}

QSqlDatabase AccountDb::database() const { return QSqlDatabase::database(connection_, false); }

// A missing key and an empty value both read as an empty string, so a setting used as a flag needs
// a non-empty value.
QString AccountDb::setting(const QString& key) const {
    const auto value = Sql::scalar(database(), QStringLiteral("SELECT value FROM service_settings WHERE key = ?"), {key});
    return value ? value->toString() : QString();
}

bool AccountDb::setSetting(const QString& key, const QString& value) {
    return Sql::exec(database(),
                     QStringLiteral("INSERT INTO service_settings(key, value) VALUES(?, ?) "
                                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
                     {key, value});
}

}  // namespace velora::devserver
