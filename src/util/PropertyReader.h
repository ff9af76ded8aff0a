#pragma once
// Reads one Qt property of objects of one class straight through the class's static meta-call,
// the function QObject::qt_metacall ends in after walking up the class chain (one level per
// ancestor, each subtracting its own property count). Event routing and script reads use it
// on every event and in loops, where that walk cost more than the read.
#include <QMetaObject>
#include <QMetaProperty>
#include <QObject>
#include <QString>

class PropertyReader {
public:
    PropertyReader() = default;
    explicit PropertyReader(const QMetaProperty &prop)
        : m_absolute(prop.isValid() ? prop.propertyIndex() : -1), m_type(prop.isValid() ? prop.metaType().id() : 0),
          m_readable(prop.isValid() && prop.isReadable())
    {
        const QMetaObject *declaredBy = prop.isValid() ? prop.enclosingMetaObject() : nullptr;
        if (declaredBy && declaredBy->d.static_metacall) {
            m_static = declaredBy->d.static_metacall;
            m_relative = prop.relativePropertyIndex();
        }
    }
    bool isValid() const { return m_absolute >= 0; }
    int index() const { return m_absolute; } // in the class's meta-object
    int typeId() const { return m_type; }
    bool isReadable() const { return m_readable; }
    // `value` must be the property's own type (a QString for a string property).
    template<class T> void read(QObject *object, T *value) const
    {
        int status = -1;
        void *argv[] = {value, nullptr, &status};
        if (m_static)
            m_static(object, QMetaObject::ReadProperty, m_relative, argv);
        else
            QMetaObject::metacall(object, QMetaObject::ReadProperty, m_absolute, argv);
    }
    QString readString(QObject *object) const
    {
        QString text;
        read(object, &text);
        return text;
    }
    // `value` must point to a value of the property's own type.
    void write(QObject *object, const void *value) const
    {
        int status = -1;
        int flags = 0;
        void *argv[] = {const_cast<void *>(value), nullptr, &status, &flags};
        if (m_static)
            m_static(object, QMetaObject::WriteProperty, m_relative, argv);
        else
            QMetaObject::metacall(object, QMetaObject::WriteProperty, m_absolute, argv);
    }

private:
    void (*m_static)(QObject *, QMetaObject::Call, int, void **) = nullptr;
    int m_relative = -1;
    int m_absolute = -1;
    int m_type = 0;
    bool m_readable = false;
};
