/*
 * Implements the lenient JSON helpers over an ordered nlohmann document. Parsing and dumping never
 * throw, a lookup of anything absent answers one shared null, and the to* readers turn booleans
 * and numbers into each other and everything else into 0, false or empty. Stored QVariant values
 * and JSON convert both ways, recursing through lists and maps.
 */
#include "VLDJson.h"

#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace vld::json {

namespace {
// member returns a reference, so an absent key needs a null that outlives every call.
const Json &nullValue()
{
    static const Json null;
    return null;
}
} // namespace

Json parse(const QByteArray &bytes)
{
    // With exceptions off, bad input yields a value whose is_discarded() is true.
    return Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, /*allow_exceptions=*/false);
}

QByteArray pretty(const Json &value)
{
    // Invalid UTF-8 in strings is replaced instead of throwing, so dumping cannot fail.
    return QByteArray::fromStdString(value.dump(4, ' ', false, Json::error_handler_t::replace));
}

QByteArray compact(const Json &value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

const Json &member(const Json &object, std::string_view key)
{
    // An array, a scalar or null has no members and answers the shared null.
    if (!object.is_object())
        return nullValue();
    const auto found = object.find(key);
    return found == object.end() ? nullValue() : *found;
}

bool has(const Json &object, std::string_view key)
{
    return object.is_object() && object.contains(key);
}

QString toString(const Json &value)
{
    // Any non-string, a number included, reads as an empty QString.
    return value.is_string() ? QString::fromStdString(value.get_ref<const std::string &>()) : QString();
}

qint64 toInteger(const Json &value)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // Floats are clamped and then truncated toward zero. 1e19 gives the maximum, -2.7 gives
        // -2, and NaN or infinity gives 0.
        if (!std::isfinite(number))
            return 0;
        // double(max) rounds up to 2^63, so this comparison catches that value before the cast
        // would overflow.
        if (number >= double(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        if (number <= double(std::numeric_limits<qint64>::min()))
            return std::numeric_limits<qint64>::min();
        return qint64(number);
    }
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    return 0;
}

double toNumber(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    return 0.0;
}

bool toBoolean(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    // Any nonzero number is true: 0.5 gives true, while 0 and -0.0 give false.
    if (value.is_number())
        return value.get<double>() != 0.0;
    return false;
}

Json array(const Json &object, std::string_view key)
{
    const Json &value = member(object, key);
    // Returned by value, so the result stays valid after the document it came from is gone.
    return value.is_array() ? value : Json::array();
}

Json object(const Json &object, std::string_view key)
{
    const Json &value = member(object, key);
    return value.is_object() ? value : Json::object();
}

Json fromVariant(const QVariant &value)
{
    // Each signed integer width widens to 64 bits and each unsigned one to unsigned 64 bits, so
    // the sign survives.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return from(value.toString());
    case QMetaType::QByteArray:
        return value.toByteArray().toStdString();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant &item : value.toList())
            list.push_back(fromVariant(item));
        return list;
    }
    case QMetaType::QVariantMap:
    // A hash is read through toMap, so its members come out sorted by key.
    case QMetaType::QVariantHash: {
        Json map = Json::object();
        const QVariantMap entries = value.toMap();
        for (auto it = entries.constBegin(); it != entries.constEnd(); ++it)
            map[key(it.key())] = fromVariant(it.value());
        return map;
    }
    default:
        // Any other type, an invalid QVariant included, becomes JSON null.
        return nullptr;
    }
}

QVariant toVariant(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer: {
        const qint64 number = value.get<qint64>();
        // An integer that fits in int comes back as int, and a larger one as qint64: 5 gives int,
        // 3000000000 gives qint64.
        if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
            return int(number);
        return number;
    }
    case Json::value_t::number_unsigned: {
        const quint64 number = value.get<quint64>();
        if (number <= quint64(std::numeric_limits<int>::max()))
            return int(number);
        return qulonglong(number);
    }
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return toString(value);
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const Json &item : value)
            list.append(toVariant(item));
        return list;
    }
    case Json::value_t::object: {
        QVariantMap map;
        // QVariantMap sorts by key, so the member order the JSON kept is lost here.
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(QString::fromStdString(it.key()), toVariant(it.value()));
        return map;
    }
    default:
        // Null and discarded values give an invalid QVariant.
        return {};
    }
}

} // namespace vld::json
