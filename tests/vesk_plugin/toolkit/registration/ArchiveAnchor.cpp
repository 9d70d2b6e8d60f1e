// The one file of the archive that stands between the test program and the registration library.
int toolkitTestArchiveAnchor()
{
    return 1;
}
