/*
 * Judges a QVariant by its stored type, not by what it could convert to, so a Boolean fails both
 * tests.
 */
#include "app/controller/variant_numbers.h"

#include <QMetaType>
#include <QVariant>

bool vxmVariantIsWholeNumber(const QVariant& v) {
  const int t = v.typeId();
  return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong;
}

bool vxmVariantIsNumber(const QVariant& v) {
  const int t = v.typeId();
  return t == QMetaType::Double || t == QMetaType::Float || vxmVariantIsWholeNumber(v);
}
