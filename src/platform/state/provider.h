#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <type_traits>

namespace velora {

class ProviderContainer;

struct ProviderOptions {
    // true: a holder lives until it is invalidated or its container ends.
    // false: it is disposed as soon as nothing watches it any more (a holder
    // that is only read, never watched, ends after the current event).
    bool keepAlive = true;
    // Invalidated by ProviderContainer::resetForSignOut().
    bool resetOnSignOut = false;
};

// What every provider shares: a name (for logs), an identity inside the
// containers and its options. Providers are declared once, usually as
// `inline const` objects beside their holder, and never change.
class ProviderBase {
public:
    ProviderBase(const ProviderBase&) = delete;
    ProviderBase& operator=(const ProviderBase&) = delete;
    virtual ~ProviderBase() = default;

    const QString& name() const { return name_; }
    quint64 id() const { return id_; }
    const ProviderOptions& options() const { return options_; }
    virtual bool isFamily() const = 0;

protected:
    ProviderBase(QString name, ProviderOptions options);

private:
    friend class ProviderContainer;
    // Builds a fresh holder; `key` is the family key ("" for a single holder).
    virtual QObject* createHolder(ProviderContainer& container, const QString& key) const = 0;

    QString name_;
    quint64 id_;
    ProviderOptions options_;
};

// One holder per container, created on first read. T is a QObject, usually
// a Notifier subclass.
template <typename T>
class Provider final : public ProviderBase {
    static_assert(std::is_base_of_v<QObject, T>, "a holder is a QObject");

public:
    using Holder = T;
    using Create = std::function<T*(ProviderContainer&)>;

    Provider(QString name, Create create, ProviderOptions options = {})
        : ProviderBase(std::move(name), options), create_(std::move(create)) {}
    bool isFamily() const override { return false; }

private:
    QObject* createHolder(ProviderContainer& container, const QString&) const override { return create_(container); }
    Create create_;
};

// One holder per key (conversation id, user id, group id) and container;
// members with different keys are separate holders.
template <typename T>
class ProviderFamily final : public ProviderBase {
    static_assert(std::is_base_of_v<QObject, T>, "a holder is a QObject");

public:
    using Holder = T;
    using Create = std::function<T*(ProviderContainer&, const QString& key)>;

    ProviderFamily(QString name, Create create, ProviderOptions options = {})
        : ProviderBase(std::move(name), options), create_(std::move(create)) {}
    bool isFamily() const override { return true; }
    // The text form of one member: the family name with the key in parentheses.
    QString memberName(const QString& key) const { return name() + QLatin1Char('(') + key + QLatin1Char(')'); }

private:
    QObject* createHolder(ProviderContainer& container, const QString& key) const override {
        return create_(container, key);
    }
    Create create_;
};

}  // namespace velora
