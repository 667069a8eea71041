// The documents library; its units live beside this file.
namespace tolmar {
int DocumentsLinked()
{
    return 1;
}
} // namespace tolmar
