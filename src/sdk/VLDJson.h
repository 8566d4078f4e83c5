#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <string_view>

/** JSON as it travels: member order is kept because some rules read documents in order. */
using Json = nlohmann::ordered_json;

/**
 * Lenient reading of backend and stored JSON, in one place: an absent key reads as
 * null, false, 0 or empty; a boolean or a number reads from either; a value of the wrong
 * type reads as absent. Nothing here throws.
 */
namespace vld::json {

/** The document in `bytes`, or a discarded value (is_discarded()) when it is not JSON. */
Json parse(const QByteArray &bytes);
/** The document, pretty-printed with four-space indentation. */
QByteArray pretty(const Json &value);
/** The document on one line. */
QByteArray compact(const Json &value);

const Json &member(const Json &object, std::string_view key);
/** A member of a temporary would dangle: keep the document in a variable first. */
const Json &member(Json &&object, std::string_view key) = delete;
bool has(const Json &object, std::string_view key);

QString toString(const Json &value);
qint64 toInteger(const Json &value);
double toNumber(const Json &value);
bool toBoolean(const Json &value);

inline QString string(const Json &object, std::string_view key) { return toString(member(object, key)); }
inline qint64 integer(const Json &object, std::string_view key) { return toInteger(member(object, key)); }
inline double number(const Json &object, std::string_view key) { return toNumber(member(object, key)); }
inline bool boolean(const Json &object, std::string_view key) { return toBoolean(member(object, key)); }
/** The member when it is an array, otherwise an empty array. */
Json array(const Json &object, std::string_view key);
/** The member when it is an object, otherwise an empty object. */
Json object(const Json &object, std::string_view key);

inline Json from(const QString &text) { return text.toStdString(); }
inline std::string key(const QString &text) { return text.toStdString(); }

/** Stored property-list values and JSON, both ways; a value with no JSON form becomes null. */
Json fromVariant(const QVariant &value);
QVariant toVariant(const Json &value);

} // namespace vld::json
