import sys

from inputsynth.run import main

sys.exit(main())
