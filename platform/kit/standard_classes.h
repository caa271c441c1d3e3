#pragma once
// The element and skin classes every kit application knows by their XML names.
namespace SOUI {

class SApplication;

// Creates the kit's standard element and skin classes in the factory.
void RegisterStandardClasses(SApplication& app);

}  // namespace SOUI
