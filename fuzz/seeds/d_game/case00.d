APPEND new IF ~~ a SAY #1 IF ~~ GOTO s END END
BEGIN new IF ~~ s SAY #0 IF ~~ GOTO a END

