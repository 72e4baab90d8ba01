// Linked with every unit of quenlar_base and nothing from Qt Widgets, so the
// build fails when a unit below the widgets comes to need them.
int main()
{
    return 0;
}
