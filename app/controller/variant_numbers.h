// What kind of number a value handed over as a QVariant (a menu item's
// represented value, a field of a link's dictionary) holds: a whole number
// of any integer type, or any number at all. Text that reads as a number is
// neither.
#pragma once

#include <QMetaType>
#include <QVariant>

inline bool vxmVariantIsWholeNumber(const QVariant& v) {
  const int t = v.typeId();
  return t == QMetaType::Int || t == QMetaType::LongLong || t == QMetaType::UInt || t == QMetaType::ULongLong;
}

inline bool vxmVariantIsNumber(const QVariant& v) {
  const int t = v.typeId();
  return t == QMetaType::Double || t == QMetaType::Float || vxmVariantIsWholeNumber(v);
}
