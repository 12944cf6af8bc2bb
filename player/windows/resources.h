// Identifiers of the program's resources, for the resource script and the code alike (the
// resource compiler reads preprocessor definitions only).
#define TARVOMI_ICON_RESOURCE 1
