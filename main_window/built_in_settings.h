#pragma once

#include <QString>

namespace varnatel {

/// The component code that the program hands to both system components in their Init: a
/// fixed text of 20 decimal digits that identifies this program to the component library.
inline QString ComponentCode()
{
    return QStringLiteral("20041211000000000130");
}

/// The address the box shows when no address is stored yet: the maker's home page, with a
/// numbered picture so that a new user sees at once what BACK and NEXT do.
inline QString HomePageAddress()
{
    return QStringLiteral("https://www.example.com/tovrane/img001.jpg");
}

} // namespace varnatel
