// Gives the platform libraries a translation unit before any piece has added its own.
namespace wb_platform { extern const int Revision = 1; }
