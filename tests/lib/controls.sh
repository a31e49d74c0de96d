# The controls that the tests click, in twips (left top width height) from
# the client area of their window, as ui/layouts.cpp lays them out. Option
# buttons are clicked on their round indicator, inside the frame Frame1.

# Form1, the main window
TEXT1=(0 0 8295 3015)
TEXT2=(2280 4080 2295 735)
TEXT3=(2280 3480 2295 285)
VIEW_INSTRUCTIONS=(240 3360 1575 375)
GET_KEY=(240 3960 1575 375)
GET_CLIPBOARD=(240 4560 1575 375)
EXIT=(7320 4440 615 375)
OPTION1=(5040 3720 300 375)
OPTION2=(5040 4200 300 375)

# Form2 and Form3, the instruction pages
PAGE_TURN=(4560 5280 975 375)  # "Next" on the first page, "Back" on the second
PAGE_CLOSE=(5880 5280 975 375)
