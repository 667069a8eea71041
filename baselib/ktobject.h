#pragma once

#include <QString>

namespace tolmar {

// An object that the logs can name: object lines print the class name the program is known by.
class KTObject
{
public:
    virtual ~KTObject() = default;
    virtual QString className() const = 0;
};

} // namespace tolmar
