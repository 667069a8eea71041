// The resources are compiled in through Qt's resource objects; this library holds nothing else.
namespace tolmar {
int ResourcesLinked()
{
    return 1;
}
} // namespace tolmar
