"""What the SBOM's programs raise when an input does not hold what it must:
the message names the file and what is wrong, and the program fails with it."""


class Refused(Exception):
    pass
