// Linked with every unit of one logic library and nothing from Qt Widgets,
// so the build fails when a unit without widgets comes to need them.
int main()
{
    return 0;
}
